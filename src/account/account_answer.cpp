/*
 * Validates what the account service and the keyring return before the client uses it.
 * accountAnswer turns a status and body into the parsed JSON object or a thrown error. The other
 * functions each read one field and return none when its type is wrong or, for tokens, when
 * isSessionToken rejects its shape.
 */
#include "account/account_answer.h"

#include "account/account_texts.h"
#include "platform/error.h"
#include "platform/gateway_error.h"
#include "service/service_endpoints.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace pilo {

namespace {
constexpr qsizetype kTokenLength = 43;
}

bool isSessionToken(const QString& text) {
    // The length is checked first, then every character must be an ASCII letter, digit, "_" or
    // "-"; a 43-character text with a single "+" or "=" fails.
    return text.size() == kTokenLength && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                      (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
           });
}

QJsonObject accountAnswer(int httpStatus, const QByteArray& body) {
    // An empty or oversized body, like one that is not a JSON object, counts as no answer at all
    // and throws the timeout text whatever the status.
    if (body.isEmpty() || body.size() > endpoints::kMaxAnswerBytes) {
        throw GatewayError(account_texts::kTimeout);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw GatewayError(account_texts::kTimeout);
    }
    QJsonObject answer = document.object();
    // Any other status throws even for a well-formed object, with the status as the error code; a
    // missing or non-string message falls back to the verification-failed text.
    if (httpStatus == 200) return answer;
    const QJsonValue message = answer.value(QStringLiteral("message"));
    throw Error(account_texts::kHttpErrorDomain, httpStatus,
                message.isString() ? message.toString() : account_texts::kVerificationFailed);
}

bool isValidLoginAnswer(const QJsonObject& answer) {
    const QJsonValue token = answer.value(QStringLiteral("token"));
    const QJsonValue remember = answer.value(QStringLiteral("remember"));
    const QJsonValue expiresAt = answer.value(QStringLiteral("expires_at"));
    // expires_at must be a JSON number exactly 0, so 0 sent as a string fails; remember must be
    // the boolean true.
    return token.isString() && isSessionToken(token.toString()) &&
           answer.value(QStringLiteral("user")).isObject() && remember.isBool() &&
           remember.toBool() && expiresAt.isDouble() && expiresAt.toDouble() == 0;
}

std::optional<QString> challengeOf(const QJsonObject& answer) {
    const QJsonValue challenge = answer.value(QStringLiteral("challenge_id"));
    if (!challenge.isString()) return std::nullopt;
    return challenge.toString();
}

std::optional<QJsonObject> storedSession(const QByteArray& data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> sessionUser(const QJsonObject& session) {
    const QJsonValue user = session.value(QStringLiteral("user"));
    if (!user.isObject()) return std::nullopt;
    return user.toObject();
}

std::optional<QString> sessionToken(const QJsonObject& session) {
    const QJsonValue token = session.value(QStringLiteral("token"));
    if (!token.isString() || !isSessionToken(token.toString())) return std::nullopt;
    return token.toString();
}

}  // namespace pilo
