#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the account service answers and what the keyring keeps, read the way the client trusts
// them: both come from outside the application.
namespace pilo {

// Whether text is a bearer token: exactly 43 characters of A–Z, a–z, 0–9, "_" and "-".
bool isSessionToken(const QString& text);

// The account service's answer rule: a JSON object with status 200 is the answer; a JSON object
// with any other status throws an HTTP error with its string "message"; anything else (empty,
// too large, not an object) throws the timeout, as no answer.
QJsonObject accountAnswer(int httpStatus, const QByteArray& body);

// A login answer: a session token, a "user" object, "remember" true and "expires_at" 0.
bool isValidLoginAnswer(const QJsonObject& answer);

// The challenge of an SMS answer; none when the service left it out.
std::optional<QString> challengeOf(const QJsonObject& answer);

// The session the keyring holds: a JSON object; none for anything else.
std::optional<QJsonObject> storedSession(const QByteArray& data);
// The session's "user" when it is an object.
std::optional<QJsonObject> sessionUser(const QJsonObject& session);
// The session's "token" when it has a token's shape, so only such a text goes into a header.
std::optional<QString> sessionToken(const QJsonObject& session);

}  // namespace pilo
