/*
 * Implements the account endpoints on top of a shared store and SMS sender. Each public entry
 * first checks its raw body through the check functions and answers a refusal with 400 before
 * touching the store. It then runs its store work inside guarded, so a DatabaseError becomes a 503
 * reply. Sending a code takes rate-limit rules from the store, records a challenge that keeps only
 * a hash of the code, and sends the SMS. Both logins consult the failed-login counters first,
 * count each failure they cause, and end in issueSession. Every time comes from clock_, so
 * advanceClock moves all expiries and limit windows together.
 */
#include "server/account_book.h"

#include "server/accounts/secrets.h"
#include "server/store/sql_connection.h"

#include <iostream>
#include <limits>
#include <variant>

namespace pilo::server {

namespace {

const QString kUnknownChallenge = QStringLiteral("验证码无效，请重新获取。");
const QString kExpiredChallenge = QStringLiteral("验证码已过期，请重新获取。");
const QString kWrongCode = QStringLiteral("验证码错误，请重新输入。");
const QString kTooManyCodeAttempts = QStringLiteral("验证码错误次数过多，请重新获取。");
const QString kWrongPassword = QStringLiteral("手机号或密码错误。");
const QString kTooManyPasswordFailures = QStringLiteral("密码错误次数过多，请使用短信验证码登录。");
const QString kSignedOut = QStringLiteral("登录已失效，请重新登录。");
const QString kCodeTooSoon = QStringLiteral("获取验证码太频繁，请 %1 秒后再试。");
const QString kCodesToday = QStringLiteral("今天获取验证码的次数已达上限，请明天再试。");
const QString kTooManyFailedLogins = QStringLiteral("登录失败次数过多，请 %1 分钟后再试。");
const QString kSmsFailed = QStringLiteral("短信发送失败，请稍后重试。");
const QString kUnavailable = QStringLiteral("账号服务暂时不可用，请稍后重试。");

constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;
// An address may stand for many users behind one NAT.
constexpr int64_t kAddressFactor = 10;
// The cap of a rule that must never refuse: orUnlimited picks it for a non-positive limit, and
// countFailedLogin uses it so that its rules only record hits.
constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

// Every error body has the single key "message"; retryAfter is carried beside the body, not inside
// it.
AccountReply failure(int status, const QString& message,
                     std::optional<int> retryAfter = std::nullopt) {
    return {status, {{"message", message}}, retryAfter};
}

AccountReply refusal(const RequestRefusal& refused) {
    return failure(400, refused.message);
}

// Keeps the first three and last four characters, e.g. 13812345678 becomes 138****5678; the phone
// has already passed isMobileNumber as 11 digits.
QString maskedPhone(const std::string& phone) {
    const QString text = QString::fromStdString(phone);
    return text.left(3) + QStringLiteral("****") + text.right(4);
}

// The code's hash also binds it to its challenge, phone and device.
std::string codeHash(const std::string& challenge, const std::string& phone,
                     const std::string& device, const std::string& code) {
    // The parts are joined with ":" in a fixed order, and smsLogin must hash in that same order
    // for a code to match.
    return sha256Hex(challenge + ":" + phone + ":" + device + ":" + code);
}

// A limit of 0 or below means no limit, e.g. codesPerDay 0 gives kUnlimited and 20 stays 20.
int64_t orUnlimited(int64_t limit) {
    return limit > 0 ? limit : kUnlimited;
}

}  // namespace

AccountBook::AccountBook(AccountBookParts parts)
    : store_(std::move(parts.store)), sender_(std::move(parts.sender)), limits_(parts.limits) {
    initializeSecrets();
}

void AccountBook::advanceClock(std::chrono::seconds by) {
    clock_.advance(by);
}

// Only DatabaseError is caught: it is logged and answered with 503 and kUnavailable, while any
// other exception passes through to the caller.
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
    const auto checked = checkCodeRequest(raw);
    if (const auto* refused = std::get_if<RequestRefusal>(&checked)) return refusal(*refused);
    const CodeRequest& request = std::get<CodeRequest>(checked);
    const std::string& phone = request.phone;
    const std::string& device = request.device;

    return guarded([&]() -> AccountReply {
        const int64_t now = clock_.now();
        // Rules are taken only when an interval or a daily cap is set; with both at 0 nothing is
        // recorded and codes are never refused.
        if (limits_.codeIntervalSeconds > 0 || limits_.codesPerDay > 0) {
            const int64_t perDay = orUnlimited(limits_.codesPerDay);
            // Phone and device each get the interval and the daily cap over one day, and the key
            // prefixes keep the counters of each kind apart.
            std::vector<LimitRule> rules = {
                {"send:phone:" + phone, limits_.codeIntervalSeconds, kDay, perDay},
                {"send:device:" + device, limits_.codeIntervalSeconds, kDay, perDay},
            };
            if (!address.empty()) {
                // The address rule has no interval and allows ten times the daily cap, e.g. 5 a
                // day per phone gives 50 per address; with codesPerDay 0 the product is 0, and
                // orUnlimited lifts it.
                rules.push_back({"send:address:" + address, 0, kDay,
                                 orUnlimited(limits_.codesPerDay * kAddressFactor)});
            }
            // All rules go to the store in one call at one time. A refusal says whether the
            // interval or the daily cap was hit, and its retryAfter becomes both the seconds in
            // the message and the reply's retry-after.
            if (const auto refused = store_->takeLimits(rules, now)) {
                const int wait = int(refused->retryAfter);
                return refused->tooSoon ? failure(429, kCodeTooSoon.arg(wait), wait)
                                        : failure(429, kCodesToday, wait);
            }
        }

        // Only the code's hash is stored, so the plain code exists only in the SMS and in *sent.
        const std::string id = randomHex(16);
        const std::string code = randomDigits(6);
        // With the 300-second lifetime the challenge expires at now + 300, and the reply's
        // expires_in is 300.
        const int lifetime = int(kChallengeLifetime.count());
        // The challenge is stored before the SMS goes out; a send error answers 502 and leaves the
        // challenge stored.
        store_->addChallenge(
            {id, phone, device, codeHash(id, phone, device, code), now, now + lifetime});
        if (const auto error = sender_->send({phone, code, lifetime}, id)) {
            std::cerr << "accounts: " << *error << std::endl;
            return failure(502, kSmsFailed);
        }
        // sent may be null, and it is filled only after the send succeeded.
        if (sent) {
            *sent = SmsMessage{QString::fromStdString(phone), QString::fromStdString(id),
                               QString::fromStdString(code)};
        }
        return {200, {{"challenge_id", QString::fromStdString(id)}, {"expires_in", lifetime}}};
    });
}

// Reads the hits within the last hour without recording one. It refuses once the device has
// reached failedLoginsPerHour, or the address ten times that. For example, with a limit of 5, the
// fifth failure from a device blocks the sixth attempt. The reply asks for a full hour: 3600
// seconds, shown as 60 minutes.
std::optional<AccountReply> AccountBook::refuseFailedLogins(const std::string& device,
                                                            const std::string& address) const {
    // A limit of 0 or below turns the check off, and countFailedLogin then records nothing either.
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
    // With kUnlimited as the cap, takeLimits only records the failure; refuseFailedLogins reads
    // these same keys.
    std::vector<LimitRule> rules = {{"fail:device:" + device, 0, kHour, kUnlimited}};
    if (!address.empty()) rules.push_back({"fail:address:" + address, 0, kHour, kUnlimited});
    store_->takeLimits(rules, clock_.now());
}

AccountReply AccountBook::smsLogin(const QByteArray& raw, const std::string& address) {
    const auto checked = checkSmsLoginRequest(raw);
    if (const auto* refused = std::get_if<RequestRefusal>(&checked)) return refusal(*refused);
    const SmsLoginRequest& request = std::get<SmsLoginRequest>(checked);
    const std::string& phone = request.phone;
    const std::string& device = request.device;
    const std::string& challenge = request.challenge;

    return guarded([&]() -> AccountReply {
        // The failed-login block is checked before useCode sees the code.
        if (auto refused = refuseFailedLogins(device, address)) return *refused;
        // The submitted code is hashed just as sendCode hashed the sent one, so it can only match
        // for the challenge, phone and device it was sent to.
        const CodeCheck check = store_->useCode(challenge, phone, device,
                                                codeHash(challenge, phone, device, request.code),
                                                clock_.now(), kMaxCodeAttempts);
        // Only unknown, wrong and wrongLast count toward the failed-login limit; expired and
        // exhausted do not.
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
        // A new password is hashed before the sign-in; if hashing fails, the reply is 503 and no
        // session is issued.
        if (request.newPassword) {
            passwordHash = hashPassword(*request.newPassword);
            if (!passwordHash) return failure(503, kUnavailable);
        }
        return issueSession(phone, device, request.remember, std::move(passwordHash));
    });
}

AccountReply AccountBook::passwordLogin(const QByteArray& raw, const std::string& address) {
    const auto checked = checkPasswordLoginRequest(raw);
    if (const auto* refused = std::get_if<RequestRefusal>(&checked)) return refusal(*refused);
    const PasswordLoginRequest& request = std::get<PasswordLoginRequest>(checked);
    const std::string& phone = request.phone;
    const std::string& device = request.device;
    const std::string& password = request.password;

    return guarded([&]() -> AccountReply {
        if (auto refused = refuseFailedLogins(device, address)) return *refused;
        const auto account = store_->findAccount(phone);
        // An unknown phone or an account without a password still goes through verifyNothing and
        // counts a failure, and it gets the same 401 as a wrong password.
        if (!account || !account->passwordHash) {
            verifyNothing(password);
            countFailedLogin(device, address);
            return failure(401, kWrongPassword);
        }
        // Once passwordFailures reaches kMaxPasswordFailures (5), password login is refused with
        // 429 before any verifying, and no failed login is counted.
        if (account->passwordFailures >= kMaxPasswordFailures) {
            return failure(429, kTooManyPasswordFailures);
        }
        if (!verifyPassword(*account->passwordHash, password)) {
            // A wrong password counts twice: once on the account and once on the device and
            // address counters.
            store_->addPasswordFailure(account->id);
            countFailedLogin(device, address);
            return failure(401, kWrongPassword);
        }
        return issueSession(phone, device, request.remember, std::nullopt);
    });
}

AccountReply AccountBook::logout(const QByteArray& raw, std::string_view authorization) {
    const auto checked = checkLogoutRequest(raw);
    if (const auto* refused = std::get_if<RequestRefusal>(&checked)) return refusal(*refused);
    constexpr std::string_view scheme = "Bearer ";
    // The header must begin with exactly "Bearer ", case and single space included; anything else
    // gets 401 without a store call.
    if (!authorization.starts_with(scheme)) return failure(401, kSignedOut);
    const std::string token(authorization.substr(scheme.size()));
    return guarded([&]() -> AccountReply {
        // Sessions are found by the SHA-256 of the token, the same hash issueSession stores; if no
        // session was revoked, the reply is 401.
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

// Same scheme and hash as logout, but here a store failure leaves the request without an account
// instead of answering 503.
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
    // The reply's expires_at is 0 for a remembered session and 86400 otherwise: a length in
    // seconds, not the stored expiry time of now + kDay.
    const int64_t now = clock_.now();
    const std::string token = newToken();
    // The store keeps only the token's hash. A session without remember expires one day after now,
    // and a remembered one gets no expiry.
    SignIn signIn{phone, "u" + randomHex(8), std::move(newPasswordHash),
                  NewSession{sha256Hex(token), device,
                             remember ? std::nullopt : std::optional<int64_t>(now + kDay)},
                  now};
    const AccountRecord account = store_->signIn(signIn);
    // The id and the password flag come from the record signIn returned, not from the values
    // passed in.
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
