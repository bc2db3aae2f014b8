#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace pilo {

// The account service as the flows use it. Every operation but user() and token() makes at
// most one request and blocks for up to 14 s: call them off the main thread. Failures are
// thrown as Error, whose description is the text to show.
class PhoneAccountClient {
  public:
    virtual ~PhoneAccountClient() = default;

    // The signed-in session's "user" object; none when signed out.
    virtual std::optional<QJsonObject> user() = 0;
    // The signed-in session's bearer token, only when it has the token shape.
    virtual std::optional<QString> token() = 0;
    // The answer object of the endpoint (path below "notes-api/").
    virtual QJsonObject call(const QString& path, const QJsonObject& body) = 0;
    // On success the new session is stored and active.
    virtual void login(const QString& path, const QJsonObject& body) = 0;
    // On success the session is gone, here and in the keyring.
    virtual void logout() = 0;
    // Ends the calls in flight and refuses new ones; for shutting down.
    virtual void stop() = 0;
};

}  // namespace pilo
