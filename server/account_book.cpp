#include "server/account_book.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pilo::server {

namespace {

const QString kMalformed = QStringLiteral("请求格式不正确。");
const QString kBadDevice = QStringLiteral("无法识别设备，请更新墨舟后重试。");
const QString kBadPhone = QStringLiteral("手机号格式不正确。");
const QString kNotAgreed = QStringLiteral("请先同意用户服务协议和隐私政策。");
const QString kOldConsent = QStringLiteral("用户服务协议已更新，请更新墨舟后重试。");
const QString kUnknownChallenge = QStringLiteral("验证码无效，请重新获取。");
const QString kExpiredChallenge = QStringLiteral("验证码已过期，请重新获取。");
const QString kWrongCode = QStringLiteral("验证码错误，请重新输入。");
const QString kTooManyCodeAttempts = QStringLiteral("验证码错误次数过多，请重新获取。");
const QString kBadNewPassword = QStringLiteral("密码需为 8～64 位。");
const QString kWrongPassword = QStringLiteral("手机号或密码错误。");
const QString kTooManyPasswordFailures = QStringLiteral("密码错误次数过多，请使用短信验证码登录。");
const QString kSignedOut = QStringLiteral("登录已失效，请重新登录。");
const QString kConsentVersion = QStringLiteral("2026-11-14");

AccountReply failure(int status, const QString& message) {
    return {status, {{"message", message}}};
}

// The body as an object holding exactly the required keys and some of the optional ones.
std::optional<QJsonObject> parseBody(const QByteArray& body, const QSet<QString>& required,
                                     const QSet<QString>& optional = {}) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    for (const QString& key : required) {
        if (!object.contains(key)) return std::nullopt;
    }
    for (const QString& key : object.keys()) {
        if (!required.contains(key) && !optional.contains(key)) return std::nullopt;
    }
    return object;
}

bool matches(const QJsonValue& value, const QRegularExpression& pattern) {
    return value.isString() && pattern.match(value.toString()).hasMatch();
}

QString randomDigits(int count) {
    QString digits;
    for (int i = 0; i < count; ++i) {
        digits += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    }
    return digits;
}

QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

QByteArray passwordHash(const QByteArray& salt, const QString& password) {
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QString maskedPhone(const QString& phone) {
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

// The checks shared by both logins, after the endpoint's own keys.
std::optional<AccountReply> checkLoginCommon(const QJsonObject& body) {
    if (!isDeviceIdentifier(body.value("device_id"))) return failure(400, kBadDevice);
    if (!isMobileNumber(body.value("phone"))) return failure(400, kBadPhone);
    if (!body.value("remember").isBool()) return failure(400, kMalformed);
    if (body.value("agreed") != QJsonValue(true)) return failure(400, kNotAgreed);
    if (body.value("consent_version") != QJsonValue(kConsentVersion)) {
        return failure(400, kOldConsent);
    }
    return std::nullopt;
}

}  // namespace

bool isDeviceIdentifier(const QJsonValue& value) {
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return matches(value, pattern);
}

bool isMobileNumber(const QJsonValue& value) {
    static const QRegularExpression pattern(QStringLiteral("\\A1[3-9][0-9]{9}\\z"));
    return matches(value, pattern);
}

AccountBook::Clock::time_point AccountBook::now() const {
    return Clock::now() + offset_;
}

void AccountBook::advanceClock(std::chrono::seconds by) {
    std::lock_guard guard(lock_);
    offset_ += by;
}

std::optional<SmsMessage> AccountBook::latestSms(const QString& phone) const {
    std::lock_guard guard(lock_);
    const auto it = latestSms_.find(phone);
    if (it == latestSms_.end()) return std::nullopt;
    return *it;
}

int AccountBook::sessionCount(const QString& phone) const {
    std::lock_guard guard(lock_);
    return int(std::count_if(sessions_.begin(), sessions_.end(),
                             [&phone](const Session& session) { return session.phone == phone; }));
}

AccountReply AccountBook::sendCode(const QByteArray& raw, std::optional<SmsMessage>* sent) {
    const auto body = parseBody(raw, {"phone", "device_id"});
    if (!body) return failure(400, kMalformed);
    if (!isDeviceIdentifier(body->value("device_id"))) return failure(400, kBadDevice);
    if (!isMobileNumber(body->value("phone"))) return failure(400, kBadPhone);

    const QString phone = body->value("phone").toString();
    const QString id = QString::fromLatin1(randomBytes(16).toHex());
    const SmsMessage message{phone, id, randomDigits(6)};
    std::lock_guard guard(lock_);
    challenges_.insert(id, {phone, message.code, now() + kChallengeLifetime, 0});
    latestSms_.insert(phone, message);
    if (sent) *sent = message;
    return {200, {{"challenge_id", id}, {"expires_in", int(kChallengeLifetime.count())}}};
}

AccountReply AccountBook::smsLogin(const QByteArray& raw) {
    const auto body = parseBody(
        raw,
        {"phone", "challenge_id", "code", "device_id", "remember", "agreed", "consent_version"},
        {"new_password"});
    if (!body || !body->value("challenge_id").isString() || !body->value("code").isString()) {
        return failure(400, kMalformed);
    }
    if (const auto refused = checkLoginCommon(*body)) return *refused;
    const QJsonValue newPassword = body->value("new_password");
    if (!newPassword.isUndefined()) {
        if (!newPassword.isString()) return failure(400, kMalformed);
        const qsizetype length = newPassword.toString().toUcs4().size();
        if (length < 8 || length > 64) return failure(400, kBadNewPassword);
    }

    const QString phone = body->value("phone").toString();
    std::lock_guard guard(lock_);
    const auto challenge = challenges_.find(body->value("challenge_id").toString());
    if (challenge == challenges_.end() || challenge->phone != phone) {
        return failure(400, kUnknownChallenge);
    }
    if (now() >= challenge->expires) {
        challenges_.erase(challenge);
        return failure(400, kExpiredChallenge);
    }
    if (challenge->attempts >= kMaxCodeAttempts) return failure(429, kTooManyCodeAttempts);
    if (challenge->code != body->value("code").toString()) {
        ++challenge->attempts;
        return challenge->attempts >= kMaxCodeAttempts ? failure(429, kTooManyCodeAttempts)
                                                       : failure(400, kWrongCode);
    }
    challenges_.erase(challenge);

    Account& account = accounts_[phone];
    if (account.id.isEmpty()) account.id = QStringLiteral("u%1").arg(nextAccountNumber_++);
    account.passwordFailures = 0;
    if (newPassword.isString()) {
        account.passwordSalt = randomBytes(16);
        account.passwordHash = passwordHash(account.passwordSalt, newPassword.toString());
        // A new password signs every other device out.
        sessions_.removeIf([&phone](const auto& entry) { return entry.value().phone == phone; });
    }
    return issueSession(phone, body->value("remember").toBool());
}

AccountReply AccountBook::passwordLogin(const QByteArray& raw) {
    const auto body =
        parseBody(raw, {"phone", "password", "device_id", "remember", "agreed", "consent_version"});
    if (!body || !body->value("password").isString()) return failure(400, kMalformed);
    if (const auto refused = checkLoginCommon(*body)) return *refused;

    const QString phone = body->value("phone").toString();
    std::lock_guard guard(lock_);
    const auto account = accounts_.find(phone);
    if (account == accounts_.end() || account->passwordHash.isEmpty()) {
        return failure(401, kWrongPassword);
    }
    if (account->passwordFailures >= kMaxPasswordFailures) {
        return failure(429, kTooManyPasswordFailures);
    }
    if (passwordHash(account->passwordSalt, body->value("password").toString()) !=
        account->passwordHash) {
        ++account->passwordFailures;
        return failure(401, kWrongPassword);
    }
    account->passwordFailures = 0;
    return issueSession(phone, body->value("remember").toBool());
}

AccountReply AccountBook::logout(const QByteArray& raw, std::string_view authorization) {
    const auto body = parseBody(raw, {"device_id"});
    if (!body) return failure(400, kMalformed);
    if (!isDeviceIdentifier(body->value("device_id"))) return failure(400, kBadDevice);
    constexpr std::string_view scheme = "Bearer ";
    if (!authorization.starts_with(scheme)) return failure(401, kSignedOut);
    const QString token = QString::fromLatin1(authorization.substr(scheme.size()));
    std::lock_guard guard(lock_);
    if (!sessions_.remove(token)) return failure(401, kSignedOut);
    return {200, {}};
}

AccountReply AccountBook::handle(std::string_view path, const QByteArray& body,
                                 std::string_view authorization, std::optional<SmsMessage>* sent) {
    if (path == "auth/sms/send") return sendCode(body, sent);
    if (path == "auth/sms/login") return smsLogin(body);
    if (path == "auth/password/login") return passwordLogin(body);
    if (path == "auth/logout") return logout(body, authorization);
    return failure(404, QStringLiteral("not found"));
}

// Called with lock_ held.
AccountReply AccountBook::issueSession(const QString& phone, bool remember) {
    const QString token = QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    sessions_.insert(token, {phone});
    const Account& account = accounts_[phone];
    const QJsonObject user{{"id", account.id},
                           {"phone", maskedPhone(phone)},
                           {"has_password", !account.passwordHash.isEmpty()}};
    // Only a remembered session lasts until logout; the app accepts no other.
    return {200,
            {{"token", token},
             {"user", user},
             {"remember", remember},
             {"expires_at", remember ? 0 : 86400}}};
}

}  // namespace pilo::server
