/*
 * Turns raw request bodies into typed account requests, or into a RequestRefusal holding the
 * message to answer with. Each check parses strictly through parseBody and then tests fields in a
 * fixed order, so the first failing field picks the message: body shape and types first, then
 * device, phone, remember, agreement and consent version.
 */
#include "server/account_requests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace pilo::server {

namespace {

const QString kMalformed = QStringLiteral("请求格式不正确。");
const QString kBadDevice = QStringLiteral("无法识别设备，请更新墨舟后重试。");
const QString kBadPhone = QStringLiteral("手机号格式不正确。");
const QString kNotAgreed = QStringLiteral("请先同意用户服务协议和隐私政策。");
const QString kOldConsent = QStringLiteral("用户服务协议已更新，请更新墨舟后重试。");
const QString kBadNewPassword = QStringLiteral("密码需为 8～64 位。");
const QString kConsentVersion = QStringLiteral("2026-11-14");

// The body as an object holding exactly the required keys and some of the optional ones.
std::optional<QJsonObject> parseBody(const QByteArray& body, const QSet<QString>& required,
                                     const QSet<QString>& optional = {}) {
    // Invalid JSON, an array and empty bytes all fail here, because only an object is accepted.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    for (const QString& key : required) {
        if (!object.contains(key)) return std::nullopt;
    }
    // Any key outside both sets refuses the whole body, e.g. a login body with an extra "foo" key
    // is malformed.
    for (const QString& key : object.keys()) {
        if (!required.contains(key) && !optional.contains(key)) return std::nullopt;
    }
    return object;
}

bool matches(const QJsonValue& value, const QRegularExpression& pattern) {
    return value.isString() && pattern.match(value.toString()).hasMatch();
}

std::string text(const QJsonObject& body, const char* key) {
    return body.value(key).toString().toStdString();
}

// The checks shared by both logins, after the endpoint's own keys.
std::optional<RequestRefusal> checkLoginCommon(const QJsonObject& body) {
    if (!isDeviceIdentifier(body.value("device_id"))) return RequestRefusal{kBadDevice};
    if (!isMobileNumber(body.value("phone"))) return RequestRefusal{kBadPhone};
    if (!body.value("remember").isBool()) return RequestRefusal{kMalformed};
    // agreed must be exactly the boolean true; the string "true" or the number 1 fails.
    if (body.value("agreed") != QJsonValue(true)) return RequestRefusal{kNotAgreed};
    if (body.value("consent_version") != QJsonValue(kConsentVersion)) {
        return RequestRefusal{kOldConsent};
    }
    return std::nullopt;
}

}  // namespace

bool isDeviceIdentifier(const QJsonValue& value) {
    // \A and \z anchor the whole string, so a trailing newline fails; only exactly 64 lowercase
    // hex digits pass.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return matches(value, pattern);
}

bool isMobileNumber(const QJsonValue& value) {
    // Eleven digits: a 1, then 3 to 9, then nine more, e.g. 13812345678.
    static const QRegularExpression pattern(QStringLiteral("\\A1[3-9][0-9]{9}\\z"));
    return matches(value, pattern);
}

Checked<CodeRequest> checkCodeRequest(const QByteArray& raw) {
    const auto body = parseBody(raw, {"phone", "device_id"});
    if (!body) return RequestRefusal{kMalformed};
    if (!isDeviceIdentifier(body->value("device_id"))) return RequestRefusal{kBadDevice};
    if (!isMobileNumber(body->value("phone"))) return RequestRefusal{kBadPhone};
    return CodeRequest{text(*body, "phone"), text(*body, "device_id")};
}

Checked<SmsLoginRequest> checkSmsLoginRequest(const QByteArray& raw) {
    const auto body = parseBody(
        raw,
        {"phone", "challenge_id", "code", "device_id", "remember", "agreed", "consent_version"},
        {"new_password"});
    // Only the types of challenge_id and code are checked here, and before the shared checks;
    // whether they match is left to the store.
    if (!body || !body->value("challenge_id").isString() || !body->value("code").isString()) {
        return RequestRefusal{kMalformed};
    }
    if (const auto refused = checkLoginCommon(*body)) return *refused;
    SmsLoginRequest request;
    request.phone = text(*body, "phone");
    request.device = text(*body, "device_id");
    request.challenge = text(*body, "challenge_id");
    request.code = text(*body, "code");
    request.remember = body->value("remember").toBool();
    const QJsonValue newPassword = body->value("new_password");
    // When present, new_password must be a string of 8 to 64 code points, counted through toUcs4
    // so that a character outside the BMP counts once; e.g. eight emoji pass.
    if (!newPassword.isUndefined()) {
        if (!newPassword.isString()) return RequestRefusal{kMalformed};
        const qsizetype length = newPassword.toString().toUcs4().size();
        if (length < 8 || length > 64) return RequestRefusal{kBadNewPassword};
        request.newPassword = newPassword.toString().toStdString();
    }
    return request;
}

Checked<PasswordLoginRequest> checkPasswordLoginRequest(const QByteArray& raw) {
    const auto body =
        parseBody(raw, {"phone", "password", "device_id", "remember", "agreed", "consent_version"});
    if (!body || !body->value("password").isString()) return RequestRefusal{kMalformed};
    if (const auto refused = checkLoginCommon(*body)) return *refused;
    return PasswordLoginRequest{text(*body, "phone"), text(*body, "device_id"),
                                text(*body, "password"), body->value("remember").toBool()};
}

Checked<LogoutRequest> checkLogoutRequest(const QByteArray& raw) {
    // Logout needs only device_id; the token comes from the header, not the body.
    const auto body = parseBody(raw, {"device_id"});
    if (!body) return RequestRefusal{kMalformed};
    if (!isDeviceIdentifier(body->value("device_id"))) return RequestRefusal{kBadDevice};
    return LogoutRequest{text(*body, "device_id")};
}

}  // namespace pilo::server
