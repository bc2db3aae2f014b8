#include "server/account_book.h"

#include "server/accounts/secrets.h"
#include "server/store/sql_connection.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <iostream>
#include <limits>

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
const QString kCodeTooSoon = QStringLiteral("获取验证码太频繁，请 %1 秒后再试。");
const QString kCodesToday = QStringLiteral("今天获取验证码的次数已达上限，请明天再试。");
const QString kTooManyFailedLogins = QStringLiteral("登录失败次数过多，请 %1 分钟后再试。");
const QString kSmsFailed = QStringLiteral("短信发送失败，请稍后重试。");
const QString kUnavailable = QStringLiteral("账号服务暂时不可用，请稍后重试。");
const QString kConsentVersion = QStringLiteral("2026-11-14");

constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;
// An address may stand for many users behind one NAT.
constexpr int64_t kAddressFactor = 10;
constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

AccountReply failure(int status, const QString& message,
                     std::optional<int> retryAfter = std::nullopt) {
    return {status, {{"message", message}}, retryAfter};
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

QString maskedPhone(const std::string& phone) {
    const QString text = QString::fromStdString(phone);
    return text.left(3) + QStringLiteral("****") + text.right(4);
}

std::string text(const QJsonObject& body, const char* key) {
    return body.value(key).toString().toStdString();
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

// The code's hash also binds it to its challenge, phone and device.
std::string codeHash(const std::string& challenge, const std::string& phone,
                     const std::string& device, const std::string& code) {
    return sha256Hex(challenge + ":" + phone + ":" + device + ":" + code);
}

int64_t orUnlimited(int64_t limit) {
    return limit > 0 ? limit : kUnlimited;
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

AccountBook::AccountBook(AccountBookParts parts)
    : store_(std::move(parts.store)), sender_(std::move(parts.sender)), limits_(parts.limits) {
    initializeSecrets();
}

void AccountBook::advanceClock(std::chrono::seconds by) {
    clock_.advance(by);
}

AccountReply AccountBook::guarded(const std::function<AccountReply()>& step) const {
    try {
        return step();
    } catch (const DatabaseError& error) {
        std::cerr << "accounts: " << error.what() << std::endl;
        return failure(503, kUnavailable);
    }
}

std::optional<SmsMessage> AccountBook::latestSms(const QString& phone) const {
    const auto sms = sender_->latest(phone.toStdString());
    if (!sms) return std::nullopt;
    return SmsMessage{QString::fromStdString(sms->phone), QString::fromStdString(sms->challengeId),
                      QString::fromStdString(sms->code)};
}

int AccountBook::sessionCount(const QString& phone) const {
    return store_->sessionCount(phone.toStdString(), clock_.now());
}

AccountReply AccountBook::sendCode(const QByteArray& raw, std::optional<SmsMessage>* sent,
                                   const std::string& address) {
    const auto body = parseBody(raw, {"phone", "device_id"});
    if (!body) return failure(400, kMalformed);
    if (!isDeviceIdentifier(body->value("device_id"))) return failure(400, kBadDevice);
    if (!isMobileNumber(body->value("phone"))) return failure(400, kBadPhone);
    const std::string phone = text(*body, "phone");
    const std::string device = text(*body, "device_id");

    return guarded([&]() -> AccountReply {
        const int64_t now = clock_.now();
        if (limits_.codeIntervalSeconds > 0 || limits_.codesPerDay > 0) {
            const int64_t perDay = orUnlimited(limits_.codesPerDay);
            std::vector<LimitRule> rules = {
                {"send:phone:" + phone, limits_.codeIntervalSeconds, kDay, perDay},
                {"send:device:" + device, limits_.codeIntervalSeconds, kDay, perDay},
            };
            if (!address.empty()) {
                rules.push_back({"send:address:" + address, 0, kDay,
                                 orUnlimited(limits_.codesPerDay * kAddressFactor)});
            }
            if (const auto refused = store_->takeLimits(rules, now)) {
                const int wait = int(refused->retryAfter);
                return refused->tooSoon ? failure(429, kCodeTooSoon.arg(wait), wait)
                                        : failure(429, kCodesToday, wait);
            }
        }

        const std::string id = randomHex(16);
        const std::string code = randomDigits(6);
        const int lifetime = int(kChallengeLifetime.count());
        store_->addChallenge(
            {id, phone, device, codeHash(id, phone, device, code), now, now + lifetime});
        if (const auto error = sender_->send({phone, code, lifetime}, id)) {
            std::cerr << "accounts: " << *error << std::endl;
            return failure(502, kSmsFailed);
        }
        if (sent) {
            *sent = SmsMessage{QString::fromStdString(phone), QString::fromStdString(id),
                               QString::fromStdString(code)};
        }
        return {200, {{"challenge_id", QString::fromStdString(id)}, {"expires_in", lifetime}}};
    });
}

std::optional<AccountReply> AccountBook::refuseFailedLogins(const std::string& device,
                                                            const std::string& address) const {
    if (limits_.failedLoginsPerHour <= 0) return std::nullopt;
    const int64_t now = clock_.now();
    const bool refused =
        store_->hits("fail:device:" + device, kHour, now) >= limits_.failedLoginsPerHour ||
        (!address.empty() && store_->hits("fail:address:" + address, kHour, now) >=
                                 limits_.failedLoginsPerHour * kAddressFactor);
    if (!refused) return std::nullopt;
    return failure(429, kTooManyFailedLogins.arg(kHour / 60), int(kHour));
}

void AccountBook::countFailedLogin(const std::string& device, const std::string& address) const {
    if (limits_.failedLoginsPerHour <= 0) return;
    std::vector<LimitRule> rules = {{"fail:device:" + device, 0, kHour, kUnlimited}};
    if (!address.empty()) rules.push_back({"fail:address:" + address, 0, kHour, kUnlimited});
    store_->takeLimits(rules, clock_.now());
}

AccountReply AccountBook::smsLogin(const QByteArray& raw, const std::string& address) {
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
    const std::string phone = text(*body, "phone");
    const std::string device = text(*body, "device_id");
    const std::string challenge = text(*body, "challenge_id");

    return guarded([&]() -> AccountReply {
        if (auto refused = refuseFailedLogins(device, address)) return *refused;
        const CodeCheck check = store_->useCode(
            challenge, phone, device, codeHash(challenge, phone, device, text(*body, "code")),
            clock_.now(), kMaxCodeAttempts);
        switch (check) {
            case CodeCheck::unknown:
                countFailedLogin(device, address);
                return failure(400, kUnknownChallenge);
            case CodeCheck::expired:
                return failure(400, kExpiredChallenge);
            case CodeCheck::exhausted:
                return failure(429, kTooManyCodeAttempts);
            case CodeCheck::wrong:
                countFailedLogin(device, address);
                return failure(400, kWrongCode);
            case CodeCheck::wrongLast:
                countFailedLogin(device, address);
                return failure(429, kTooManyCodeAttempts);
            case CodeCheck::accepted:
                break;
        }
        std::optional<std::string> passwordHash;
        if (newPassword.isString()) {
            passwordHash = hashPassword(newPassword.toString().toStdString());
            if (!passwordHash) return failure(503, kUnavailable);
        }
        return issueSession(phone, device, body->value("remember").toBool(),
                            std::move(passwordHash));
    });
}

AccountReply AccountBook::passwordLogin(const QByteArray& raw, const std::string& address) {
    const auto body =
        parseBody(raw, {"phone", "password", "device_id", "remember", "agreed", "consent_version"});
    if (!body || !body->value("password").isString()) return failure(400, kMalformed);
    if (const auto refused = checkLoginCommon(*body)) return *refused;
    const std::string phone = text(*body, "phone");
    const std::string device = text(*body, "device_id");
    const std::string password = text(*body, "password");

    return guarded([&]() -> AccountReply {
        if (auto refused = refuseFailedLogins(device, address)) return *refused;
        const auto account = store_->findAccount(phone);
        if (!account || !account->passwordHash) {
            verifyNothing(password);
            countFailedLogin(device, address);
            return failure(401, kWrongPassword);
        }
        if (account->passwordFailures >= kMaxPasswordFailures) {
            return failure(429, kTooManyPasswordFailures);
        }
        if (!verifyPassword(*account->passwordHash, password)) {
            store_->addPasswordFailure(account->id);
            countFailedLogin(device, address);
            return failure(401, kWrongPassword);
        }
        return issueSession(phone, device, body->value("remember").toBool(), std::nullopt);
    });
}

AccountReply AccountBook::logout(const QByteArray& raw, std::string_view authorization) {
    const auto body = parseBody(raw, {"device_id"});
    if (!body) return failure(400, kMalformed);
    if (!isDeviceIdentifier(body->value("device_id"))) return failure(400, kBadDevice);
    constexpr std::string_view scheme = "Bearer ";
    if (!authorization.starts_with(scheme)) return failure(401, kSignedOut);
    const std::string token(authorization.substr(scheme.size()));
    return guarded([&]() -> AccountReply {
        if (!store_->revokeSession(sha256Hex(token))) return failure(401, kSignedOut);
        return {200, {}};
    });
}

AccountReply AccountBook::handle(std::string_view path, const QByteArray& body,
                                 std::string_view authorization, std::optional<SmsMessage>* sent,
                                 const std::string& address) {
    if (path == "auth/sms/send") return sendCode(body, sent, address);
    if (path == "auth/sms/login") return smsLogin(body, address);
    if (path == "auth/password/login") return passwordLogin(body, address);
    if (path == "auth/logout") return logout(body, authorization);
    return failure(404, QStringLiteral("not found"));
}

std::optional<std::string> AccountBook::sessionAccount(std::string_view authorization) {
    constexpr std::string_view scheme = "Bearer ";
    if (!authorization.starts_with(scheme)) return std::nullopt;
    try {
        const auto session =
            store_->useSession(sha256Hex(authorization.substr(scheme.size())), clock_.now());
        if (!session) return std::nullopt;
        return session->accountId;
    } catch (const DatabaseError& error) {
        // Translating does not need the account: the request goes on as anonymous.
        std::cerr << "accounts: " << error.what() << std::endl;
        return std::nullopt;
    }
}

AccountReply AccountBook::issueSession(const std::string& phone, const std::string& device,
                                       bool remember, std::optional<std::string> newPasswordHash) {
    const int64_t now = clock_.now();
    const std::string token = newToken();
    SignIn signIn{phone, "u" + randomHex(8), std::move(newPasswordHash),
                  NewSession{sha256Hex(token), device,
                             remember ? std::nullopt : std::optional<int64_t>(now + kDay)},
                  now};
    const AccountRecord account = store_->signIn(signIn);
    const QJsonObject user{{"id", QString::fromStdString(account.id)},
                           {"phone", maskedPhone(phone)},
                           {"has_password", account.passwordHash.has_value()}};
    // Only a remembered session lasts until logout; the app accepts no other.
    return {200,
            {{"token", QString::fromStdString(token)},
             {"user", user},
             {"remember", remember},
             {"expires_at", remember ? 0 : int(kDay)}}};
}

}  // namespace pilo::server
