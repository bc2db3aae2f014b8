// The account service on each database: the same behaviour table on SQLite and on PostgreSQL.
#include "account_store/test_databases.h"
#include "server/account_book.h"
#include "server/accounts/log_sms_sender.h"
#include "server/accounts/store_factory.h"
#include "server/store/postgres_connection.h"
#include "server/store/schema_migrations.h"
#include "server/store/sqlite_connection.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace pilo::server {
namespace {

using test::TemporaryPostgresDatabase;
using test::TemporarySqliteDatabase;

// Every test runs once per value; the instantiation at the end turns these values into the run
// names SQLite and PostgreSQL.
enum class Backend { sqlite, postgresql };

// Two distinct 64-character device ids. Tests use the second wherever they need another device for
// the same phone.
const std::string kDevice(64, 'a');
const std::string kOtherDevice(64, 'b');
const QString kPhone = QStringLiteral("13812345678");

// Compact serialisation, because the AccountBook calls take request bodies as bytes rather than as
// JSON objects.
QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds the fields every login request carries, then merges extra over them, so a caller adds a
// password or challenge this way.
QJsonObject loginBody(const QString& phone, const std::string& device, const QJsonObject& extra) {
    QJsonObject body{{"phone", phone},
                     {"device_id", QString::fromStdString(device)},
                     {"remember", true},
                     {"agreed", true},
                     {"consent_version", "2026-11-14"}};
    // QJsonObject::insert replaces an existing key, so an entry in extra overrides any default
    // field of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    return body;
}

// This is the header form that sessionAccount and logout take. A reply without a token still
// yields "Bearer " with an empty token, which matches no session.
std::string bearer(const AccountReply& login) {
    return "Bearer " + login.body.value("token").toString().toStdString();
}

// SetUp picks the database for the parameter, open() puts a service on it, and the helpers wrap
// the service's requests. Every book opened in one test shares sender_ and the same database URL.
class AccountStoreTest : public ::testing::TestWithParam<Backend> {
  protected:
    // Only one of the two databases is used per run. url_ is all that open() and connect() read.
    void SetUp() override {
        if (GetParam() == Backend::sqlite) {
            url_ = sqlite_.url();
            return;
        }
        const auto server = test::testPostgresUrl();
        // GTEST_SKIP leaves SetUp at once and the test body does not run, so url_ stays empty for
        // a skipped test.
        if (!server) {
            GTEST_SKIP() << "PILO_TEST_POSTGRES_URL is not set: scripts/test.sh starts a "
                            "PostgreSQL server for the run and sets it";
        }
        // A fresh database per test, so rows from an earlier test or parameter never carry over.
        postgres_ = std::make_unique<TemporaryPostgresDatabase>(*server);
        url_ = postgres_->url();
    }

    // A service on the test's database, as one server would open it.
    std::unique_ptr<AccountBook> open(AccountLimits limits = AccountLimits::none()) {
        // Each call opens its own store on the same URL, so two books in one test see the same
        // rows. Tests that need the limits pass AccountLimits{} instead of none().
        return std::make_unique<AccountBook>(
            AccountBookParts{openAccountStore(url_, 0), sender_, limits});
    }
    // A raw connection beside the service, for reading tables directly. For SQLite it opens the
    // file behind the URL rather than going through the URL.
    std::unique_ptr<SqlConnection> connect() {
        if (GetParam() == Backend::sqlite)
            return std::make_unique<SqliteConnection>(sqlite_.path());
        return std::make_unique<PostgresConnection>(url_);
    }

    // Sends a code; the reply, and the code when one was sent.
    AccountReply send(AccountBook& book, const QString& phone = kPhone,
                      const std::string& device = kDevice, const std::string& address = {},
                      std::optional<SmsMessage>* sms = nullptr) {
        // The sms out-parameter is filled only when a code was actually sent. The client address
        // is empty unless a test passes one.
        return book.sendCode(
            json({{"phone", phone}, {"device_id", QString::fromStdString(device)}}), sms, address);
    }
    // On failure the EXPECT records the error and a default SmsMessage comes back, so the test
    // goes on with empty fields instead of stopping.
    SmsMessage code(AccountBook& book, const QString& phone = kPhone,
                    const std::string& device = kDevice) {
        std::optional<SmsMessage> sms;
        EXPECT_EQ(send(book, phone, device, {}, &sms).status, 200);
        return sms.value_or(SmsMessage{});
    }
    // useCode reads only challengeId from sms. Phone, device and code are separate, so a test can
    // mismatch any one of them against the challenge.
    AccountReply useCode(AccountBook& book, const SmsMessage& sms, const QString& phone,
                         const std::string& device, const QString& code, QJsonObject extra = {}) {
        extra.insert("challenge_id", sms.challengeId);
        extra.insert("code", code);
        return book.smsLogin(json(loginBody(phone, device, extra)));
    }
    // A fresh code used correctly. extra, such as new_password, rides along with the login.
    AccountReply signIn(AccountBook& book, const std::string& device = kDevice,
                        const QJsonObject& extra = {}) {
        const SmsMessage sms = code(book, kPhone, device);
        return useCode(book, sms, kPhone, device, sms.code, extra);
    }
    AccountReply passwordLogin(AccountBook& book, const QString& password,
                               const std::string& device = kDevice,
                               const std::string& address = {}) {
        return book.passwordLogin(json(loginBody(kPhone, device, {{"password", password}})),
                                  address);
    }

    // Shared by every book the fixture opens in one test.
    std::shared_ptr<LogSmsSender> sender_ = std::make_shared<LogSmsSender>(false);

  private:
    TemporarySqliteDatabase sqlite_;
    std::unique_ptr<TemporaryPostgresDatabase> postgres_;
    std::string url_;
};

// Each case changes exactly one of phone, device or challenge. The 32-zero challenge id is one the
// service never issued.
TEST_P(AccountStoreTest, ACodeWorksOnceAndOnlyForItsPhoneAndDevice) {
    auto book = open();
    const SmsMessage sms = code(*book);
    const struct {
        const char* what;
        QString phone;
        std::string device;
        QString challenge;
    } others[] = {
        {"another phone", "13912345678", kDevice, sms.challengeId},
        {"another device", kPhone, kOtherDevice, sms.challengeId},
        {"another challenge", kPhone, kDevice, QString(32, u'0')},
    };
    for (const auto& c : others) {
        // The SmsMessage built here keeps the real code but carries the case's challenge id.
        const AccountReply reply =
            useCode(*book, {kPhone, c.challenge, sms.code}, c.phone, c.device, sms.code);
        EXPECT_EQ(reply.status, 400) << c.what;
        EXPECT_EQ(reply.body.value("message"), "验证码无效，请重新获取。") << c.what;
    }
    // The correct first use succeeds. The second use gets the same message as an unknown
    // challenge, so a spent challenge looks like one that never existed.
    EXPECT_EQ(useCode(*book, sms, kPhone, kDevice, sms.code).status, 200);
    EXPECT_EQ(useCode(*book, sms, kPhone, kDevice, sms.code).body.value("message"),
              "验证码无效，请重新获取。")
        << "used twice";
}

// 299 s is still valid, but exactly 300 s is already expired. Each case sends a fresh code after
// the previous advance, so the code's age is exactly c.after.
TEST_P(AccountStoreTest, ACodeExpiresAfterFiveMinutes) {
    auto book = open();
    const struct {
        int after;
        int status;
        const char* message;
    } cases[] = {
        {299, 200, nullptr},
        {300, 400, "验证码已过期，请重新获取。"},
        {3600, 400, "验证码已过期，请重新获取。"},
    };
    for (const auto& c : cases) {
        const SmsMessage sms = code(*book);
        // This moves the book's own clock; no real time passes.
        book->advanceClock(std::chrono::seconds(c.after));
        const AccountReply reply = useCode(*book, sms, kPhone, kDevice, sms.code);
        EXPECT_EQ(reply.status, c.status) << c.after;
        if (c.message) {
            EXPECT_EQ(reply.body.value("message"), c.message) << c.after;
        }
    }
}

TEST_P(AccountStoreTest, AChallengeTakesFiveAttempts) {
    auto book = open();
    const SmsMessage sms = code(*book);
    // A wrong code is picked to differ from the sent one whichever it is.
    const QString wrong = sms.code == "000000" ? "111111" : "000000";
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_EQ(useCode(*book, sms, kPhone, kDevice, wrong).body.value("message"),
                  "验证码错误，请重新输入。")
            << attempt;
    }
    // The fifth wrong try spends the challenge with 429. From then on even the correct code gets
    // 429, not 200.
    const AccountReply fifth = useCode(*book, sms, kPhone, kDevice, wrong);
    EXPECT_EQ(fifth.status, 429);
    EXPECT_EQ(fifth.body.value("message"), "验证码错误次数过多，请重新获取。");
    EXPECT_EQ(useCode(*book, sms, kPhone, kDevice, sms.code).status, 429)
        << "the right code after the attempts are spent";
}

// The first book is destroyed at the end of the block. The reopened one can only know the session
// from the database.
TEST_P(AccountStoreTest, SessionsOutliveTheServiceThatMadeThem) {
    std::string token;
    std::string account;
    {
        auto book = open();
        const AccountReply login = signIn(*book);
        token = bearer(login);
        account = login.body.value("user")["id"].toString().toStdString();
    }
    auto reopened = open();
    EXPECT_EQ(reopened->sessionAccount(token), account);
    EXPECT_EQ(reopened->sessionCount(kPhone), 1);
    // Signing in again on the same phone returns the stored account id rather than creating a
    // second account.
    EXPECT_EQ(signIn(*reopened).body.value("user")["id"].toString().toStdString(), account)
        << "the same phone is the same account";
    EXPECT_EQ(
        reopened->logout(json({{"device_id", QString::fromStdString(kDevice)}}), token).status,
        200);
    // Logout removes the session row, so the token no longer resolves.
    EXPECT_EQ(reopened->sessionAccount(token), std::nullopt);
}

// The second and third sessions are on the same device. Only the second is checked to survive the
// first's logout.
TEST_P(AccountStoreTest, LogoutEndsOneSessionAndANewPasswordAllOthers) {
    auto book = open();
    const std::string first = bearer(signIn(*book, kDevice));
    const std::string second = bearer(signIn(*book, kOtherDevice));
    const std::string third = bearer(signIn(*book, kOtherDevice));
    EXPECT_EQ(book->logout(json({{"device_id", QString::fromStdString(kDevice)}}), first).status,
              200);
    EXPECT_EQ(book->sessionAccount(first), std::nullopt) << "logged out";
    EXPECT_TRUE(book->sessionAccount(second)) << "another session stays";

    // Setting a new password through an SMS login on a third device revokes both older sessions.
    // Only the new one remains, so the count is 1.
    const AccountReply changed =
        signIn(*book, std::string(64, 'c'), {{"new_password", "correct horse"}});
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body.value("user")["has_password"], true);
    for (const std::string& old : {second, third})
        EXPECT_EQ(book->sessionAccount(old), std::nullopt) << "signed out by the new password";
    EXPECT_TRUE(book->sessionAccount(bearer(changed)));
    EXPECT_EQ(book->sessionCount(kPhone), 1);

    // A 43-character token that was never issued and an empty header both resolve to no account.
    EXPECT_EQ(book->sessionAccount("Bearer " + std::string(43, 'x')), std::nullopt)
        << "an unknown token is anonymous";
    EXPECT_EQ(book->sessionAccount(""), std::nullopt);
}

// Reads the tables behind the service. The challenge and session hashes are fixed 64-character
// digests that do not contain the code or token, while the device id is stored as given.
TEST_P(AccountStoreTest, PasswordsTokensAndCodesAreStoredOnlyAsHashes) {
    auto book = open();
    const SmsMessage sms = code(*book);
    const auto connection = connect();
    const SqlRows challenges = connection->run("SELECT id, code_hash FROM sms_challenges");
    ASSERT_EQ(challenges.size(), 1u);
    EXPECT_EQ(challenges[0][1]->size(), 64u);
    EXPECT_EQ(challenges[0][1]->find(sms.code.toStdString()), std::string::npos);

    const AccountReply login =
        useCode(*book, sms, kPhone, kDevice, sms.code, {{"new_password", "correct horse"}});
    const std::string token = login.body.value("token").toString().toStdString();
    const SqlRows sessions = connection->run("SELECT token_hash, device_id FROM sessions");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_NE(*sessions[0][0], token);
    EXPECT_EQ(sessions[0][0]->size(), 64u);
    EXPECT_EQ(*sessions[0][1], kDevice);
    const SqlRows accounts = connection->run("SELECT password_hash FROM accounts");
    ASSERT_EQ(accounts.size(), 1u);
    // The stored password is an argon2id string carrying these parameters in its prefix.
    EXPECT_TRUE(accounts[0][0]->starts_with("$argon2id$v=19$m=65536,t=3,p=1$")) << *accounts[0][0];
    // Using the challenge deletes its row.
    EXPECT_TRUE(connection->run("SELECT id FROM sms_challenges").empty()) << "the used challenge";

    EXPECT_EQ(passwordLogin(*book, "correct horse").status, 200);
    // Password checks are case-sensitive: the one-letter change gets 401.
    EXPECT_EQ(passwordLogin(*book, "Correct horse").status, 401);
}

// AccountLimits{} turns the limits on. After a send, the same phone or the same device waits; only
// a pair differing in both goes through. Ten seconds in, 50 s remain, so the wait is 60 s, and
// after 10 + 50 s the first pair sends again.
TEST_P(AccountStoreTest, CodesAreLimitedPerPhoneDeviceAndDay) {
    auto book = open(AccountLimits{});
    const QString otherPhone = QStringLiteral("13912345678");
    // The clock runs on during the test: the seconds left may be one fewer than computed.
    const QString kTooSoon = QStringLiteral("^获取验证码太频繁，请 (50|49) 秒后再试。$");
    const struct {
        int advance;
        QString phone;
        std::string device;
        int status;
        QString message;
    } steps[] = {
        {0, kPhone, kDevice, 200, {}},
        {10, kPhone, kDevice, 429, kTooSoon},
        {0, kPhone, kOtherDevice, 429, kTooSoon},
        {0, otherPhone, kDevice, 429, kTooSoon},
        {0, otherPhone, kOtherDevice, 200, {}},
        {50, kPhone, kDevice, 200, {}},
    };
    for (const auto& step : steps) {
        book->advanceClock(std::chrono::seconds(step.advance));
        // Only this test passes a client address to sendCode.
        const AccountReply reply = send(*book, step.phone, step.device, "192.0.2.1");
        EXPECT_EQ(reply.status, step.status) << step.phone.toStdString();
        if (!step.message.isEmpty()) {
            EXPECT_TRUE(QRegularExpression(step.message)
                            .match(reply.body.value("message").toString())
                            .hasMatch())
                << reply.body.value("message").toString().toStdString();
        }
    }
    // Eight more a minute apart make ten today; the eleventh waits for tomorrow.
    for (int i = 0; i < 8; ++i) {
        // A minute apart clears the 60-second wait, so only the daily count can refuse. kPhone's
        // first two sends plus these eight make ten.
        book->advanceClock(std::chrono::seconds(60));
        EXPECT_EQ(send(*book).status, 200) << i;
    }
    book->advanceClock(std::chrono::seconds(60));
    const AccountReply eleventh = send(*book);
    EXPECT_EQ(eleventh.status, 429);
    EXPECT_EQ(eleventh.body.value("message"), "今天获取验证码的次数已达上限，请明天再试。");
    // A full day later the daily count no longer refuses.
    book->advanceClock(std::chrono::seconds(86400));
    EXPECT_EQ(send(*book).status, 200) << "a day later";
}

TEST_P(AccountStoreTest, FailedLoginsAreLimitedPerDevice) {
    auto book = open(AccountLimits{});
    // The SMS login sets a password, so password logins become possible.
    signIn(*book, kDevice, {{"new_password", "correct horse"}});
    // The account's own lock comes after five; the device's after ten failures of any kind.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(passwordLogin(*book, "wrong").status, 401) << i;
    // After five wrong passwords the account is locked, so even the right password is turned away
    // toward SMS login.
    EXPECT_EQ(passwordLogin(*book, "correct horse").body.value("message"),
              "密码错误次数过多，请使用短信验证码登录。");
    const QByteArray noSuchAccount =
        json(loginBody("13900000000", kDevice, {{"password", "whatever1"}}));
    // Logins for an unknown phone still count as failures on kDevice. After these, the device
    // limit refuses with a one-hour retry.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(book->passwordLogin(noSuchAccount).status, 401) << i;
    const AccountReply refused = passwordLogin(*book, "correct horse");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body.value("message"), "登录失败次数过多，请 60 分钟后再试。");
    EXPECT_EQ(refused.retryAfterSeconds, 3600);
    book->advanceClock(std::chrono::seconds(3600));
    // An hour later the device lock is gone (401, not 429), but the account's lock holds even from
    // another device.
    EXPECT_EQ(book->passwordLogin(noSuchAccount).status, 401) << "an hour later";
    EXPECT_EQ(passwordLogin(*book, "correct horse", kOtherDevice).status, 429)
        << "the account's own lock stays until an SMS login";
}

// Two books on one database race to create the same phone's account. Limits are none(), so eight
// sends in quick succession are allowed.
TEST_P(AccountStoreTest, SignInsAtOnceFromTwoServicesMakeOneAccount) {
    auto first = open();
    auto second = open();
    constexpr int kEach = 4;
    std::vector<SmsMessage> codes;
    // i % 2 alternates books, and thread i later uses the same book that issued codes[i].
    for (int i = 0; i < 2 * kEach; ++i) codes.push_back(code(i % 2 ? *second : *first));
    std::vector<AccountReply> replies(codes.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < codes.size(); ++i) {
        // i is captured by value. replies is sized beforehand, so each thread writes only its own
        // element and nothing reallocates.
        threads.emplace_back([&, i] {
            AccountBook& book = i % 2 ? *second : *first;
            replies[i] = useCode(book, codes[i], kPhone, kDevice, codes[i].code);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<QString> accounts;
    for (const AccountReply& reply : replies) {
        EXPECT_EQ(reply.status, 200) << reply.body.value("message").toString().toStdString();
        accounts.insert(reply.body.value("user")["id"].toString());
        EXPECT_TRUE(first->sessionAccount(bearer(reply)));
        EXPECT_TRUE(second->sessionAccount(bearer(reply)));
    }
    // All eight logins land on one account id, and every session is visible from both books.
    EXPECT_EQ(accounts.size(), 1u);
    EXPECT_EQ(first->sessionCount(kPhone), 2 * kEach);
}

TEST_P(AccountStoreTest, TheSchemaIsMigratedOnceAndANewerOneRefused) {
    // Opening twice leaves a single version row, so migrations are not applied again. The returned
    // books are discarded at once.
    open();
    open();
    const auto connection = connect();
    const SqlRows versions = connection->run("SELECT version FROM schema_version");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(*versions[0][0], "1");
    connection->run("INSERT INTO schema_version (version, applied_at) VALUES (99, 0)");
    // If open() succeeds, ADD_FAILURE marks the test. Any exception other than DatabaseError
    // escapes and fails the test as well.
    try {
        open();
        ADD_FAILURE() << "a database newer than the server opened";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("version 99"), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, AccountStoreTest,
                         ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) {
                             // These names appear in the test ids and filters.
                             return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace pilo::server
