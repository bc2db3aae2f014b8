#pragma once

#include "service/access_token_provider.h"

#include <memory>

namespace pilo {

class PhoneAccountClient;

// Translation requests carry the signed-in account's token, or the anonymous one while nobody
// is signed in.
class AccountAccessTokenProvider : public AccessTokenProvider {
  public:
    explicit AccountAccessTokenProvider(std::shared_ptr<PhoneAccountClient> account);
    QString accessToken() override;

  private:
    std::shared_ptr<PhoneAccountClient> account_;
};

}  // namespace pilo
