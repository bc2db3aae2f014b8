#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

namespace pilo::server {

// An answer of the account endpoints: the status and the JSON object to send.
struct AccountReply {
    int status = 200;
    QJsonObject body;
};

// The last SMS "sent" to a phone, for the control route and the log.
struct SmsMessage {
    QString phone;
    QString challengeId;
    QString code;
};

// The account side of the development service: SMS challenges, accounts with passwords,
// sessions with bearer tokens. Shared by every server thread. Its clock can be moved forward so
// tests can let a challenge expire.
class AccountBook {
  public:
    static constexpr std::chrono::seconds kChallengeLifetime{300};
    static constexpr int kMaxCodeAttempts = 5;
    static constexpr int kMaxPasswordFailures = 5;

    // The body is the request's raw bytes; authorization the "Authorization" header.
    AccountReply sendCode(const QByteArray& body, std::optional<SmsMessage>* sent = nullptr);
    AccountReply smsLogin(const QByteArray& body);
    AccountReply passwordLogin(const QByteArray& body);
    AccountReply logout(const QByteArray& body, std::string_view authorization);
    // Dispatches by the path below "notes-api/"; 404 for others.
    AccountReply handle(std::string_view path, const QByteArray& body,
                        std::string_view authorization, std::optional<SmsMessage>* sent);

    std::optional<SmsMessage> latestSms(const QString& phone) const;
    // How many sessions of the phone's account are signed in.
    int sessionCount(const QString& phone) const;
    void advanceClock(std::chrono::seconds by);

  private:
    using Clock = std::chrono::steady_clock;

    struct Challenge {
        QString phone;
        QString code;
        Clock::time_point expires;
        int attempts = 0;
    };
    struct Account {
        QString id;
        QByteArray passwordSalt;
        QByteArray passwordHash;  // empty: no password set yet
        int passwordFailures = 0;
    };
    struct Session {
        QString phone;
    };

    Clock::time_point now() const;
    AccountReply issueSession(const QString& phone, bool remember);

    mutable std::mutex lock_;
    Clock::duration offset_{};
    QHash<QString, Challenge> challenges_;  // by id
    QHash<QString, SmsMessage> latestSms_;  // by phone
    QHash<QString, Account> accounts_;      // by phone
    QHash<QString, Session> sessions_;      // by token
    int nextAccountNumber_ = 10001;
};

// The checks every account request goes through, exposed for tests.
bool isDeviceIdentifier(const QJsonValue& value);
bool isMobileNumber(const QJsonValue& value);

}  // namespace pilo::server
