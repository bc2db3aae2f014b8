#pragma once

#include <QString>

namespace pilo {

// The bearer token of requests to the service. Asked from worker threads.
class AccessTokenProvider {
  public:
    virtual ~AccessTokenProvider() = default;
    // Never empty.
    virtual QString accessToken() = 0;
};

// Used while nobody is signed in: a token made once per process (43 characters of A–Z a–z 0–9
// _ -). Nothing is stored.
class AnonymousAccessTokenProvider : public AccessTokenProvider {
  public:
    QString accessToken() override;
};

QString anonymousAccessToken();

}  // namespace pilo
