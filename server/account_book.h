#pragma once

#include "server/account_requests.h"
#include "server/accounts/account_clock.h"
#include "server/accounts/account_limits.h"
#include "server/accounts/account_store.h"
#include "server/accounts/sms_sender.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pilo::server {

// An answer of the account endpoints: the status and the JSON object to send.
struct AccountReply {
    int status = 200;
    QJsonObject body;
    std::optional<int> retryAfterSeconds = {};
};

// A code that was sent, as the development route and the tests see it.
struct SmsMessage {
    QString phone;
    QString challengeId;
    QString code;
};

// What the account service is made of: where it keeps its records, how it sends codes, and
// its limits.
struct AccountBookParts {
    std::shared_ptr<AccountStore> store;
    std::shared_ptr<SmsSender> sender;
    AccountLimits limits = {};
};

// The account service: SMS challenges, accounts with passwords, sessions with bearer tokens,
// and the limits on all of them. Keeps no state of its own but the clock's offset, so that
// several servers can share one store. Safe to call from every server thread.
class AccountBook {
  public:
    static constexpr std::chrono::seconds kChallengeLifetime{300};
    static constexpr int kMaxCodeAttempts = 5;
    static constexpr int kMaxPasswordFailures = 5;

    explicit AccountBook(AccountBookParts parts);

    // The body is the request's raw bytes; authorization the "Authorization" header; address
    // the client's IP address (empty: not known, no limit by address).
    AccountReply sendCode(const QByteArray& body, std::optional<SmsMessage>* sent = nullptr,
                          const std::string& address = {});
    AccountReply smsLogin(const QByteArray& body, const std::string& address = {});
    AccountReply passwordLogin(const QByteArray& body, const std::string& address = {});
    AccountReply logout(const QByteArray& body, std::string_view authorization);
    // Dispatches by the path below "notes-api/"; 404 for others.
    AccountReply handle(std::string_view path, const QByteArray& body,
                        std::string_view authorization, std::optional<SmsMessage>* sent,
                        const std::string& address = {});

    // The account a translation's "Authorization" header signs in as; none for an unknown,
    // revoked or expired token, which then counts as anonymous.
    std::optional<std::string> sessionAccount(std::string_view authorization);

    std::optional<SmsMessage> latestSms(const QString& phone) const;
    // How many sessions of the phone's account are signed in.
    int sessionCount(const QString& phone) const;
    void advanceClock(std::chrono::seconds by);
    int64_t now() const { return clock_.now(); }

  private:
    AccountReply guarded(const std::function<AccountReply()>& step) const;
    std::optional<AccountReply> refuseFailedLogins(const std::string& device,
                                                   const std::string& address) const;
    void countFailedLogin(const std::string& device, const std::string& address) const;
    AccountReply issueSession(const std::string& phone, const std::string& device, bool remember,
                              std::optional<std::string> newPasswordHash);

    std::shared_ptr<AccountStore> store_;
    std::shared_ptr<SmsSender> sender_;
    AccountLimits limits_;
    AccountClock clock_;
};

}  // namespace pilo::server
