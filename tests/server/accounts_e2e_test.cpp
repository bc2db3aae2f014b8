// pilo-server's account endpoints over real HTTPS with a real database: sessions that outlive
// the server, the development clock against expiry and limits, two servers sharing one
// PostgreSQL database, and the webhook SMS sender.
#include "account_store/test_databases.h"
#include "server/sms_webhook_receiver.h"
#include "support/dev_service.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace pilo::test {
namespace {

// A device id of 64 identical characters; the webhook test builds a second id of the same length
// from another letter.
const QString kDevice(64, u'a');
const QString kPhone = QStringLiteral("13812345678");
// A translation request on the zovizadud route, used to show that a token is still accepted after
// the server restarts and after it is revoked.
const QJsonObject kHello{{"text", "你好"}, {"direction", "zh_to_en"}};

// A body that is not a JSON object gives an empty object, so the lookups that follow give
// undefined values and the expectation fails instead of the test crashing.
QJsonObject parse(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// The device parameter defaults to kDevice, so every login in a test uses the same device unless a
// caller passes another.
QJsonObject loginBody(const QString& challenge, const QString& code,
                      const QString& device = kDevice) {
    return {{"phone", kPhone},
            {"challenge_id", challenge},
            {"code", code},
            {"device_id", device},
            {"remember", true},
            {"agreed", true},
            {"consent_version", "2026-11-14"}};
}

// The empty token sends the request anonymously; only the status and the parsed body come back.
std::pair<int, QJsonObject> sendCode(DevService& service, const QString& device = kDevice) {
    const auto [status, body] =
        service.post("notes-api/auth/sms/send", {{"phone", kPhone}, {"device_id", device}}, {});
    return {status, parse(body)};
}

// A whole SMS login on the service; the session token.
QString signIn(DevService& service) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void; a failed login then gives an empty token, and the caller's own checks report
    // it.
    EXPECT_EQ(sendCode(service).first, 200);
    const auto [status, body] =
        service.post("notes-api/auth/sms/login",
                     loginBody(service.smsChallenge(kPhone), service.smsCode(kPhone)), {});
    EXPECT_EQ(status, 200) << body.toStdString();
    return parse(body).value("token").toString();
}

int logout(DevService& service, const QString& token) {
    return service.post("notes-api/auth/logout", {{"device_id", kDevice}}, token).first;
}

TEST(ServerAccountsTest, ASessionOutlivesARestartOfTheServer) {
    // The directory outlives both servers, so the second one opens the database file the first one
    // wrote.
    QTemporaryDir data;
    QString token;
    {
        // The inner scope ends this server before the second one starts, so the two never run
        // together on the same file.
        DevService first(DevServiceOptions{.dataDir = data.path()});
        token = signIn(first);
        EXPECT_EQ(first.terminate(), 0);
    }
    EXPECT_TRUE(QFile::exists(data.filePath("accounts.sqlite3")));
    DevService second(DevServiceOptions{.dataDir = data.path()});
    // One session on the fresh server shows the login was read back from the file, not kept in
    // memory.
    EXPECT_EQ(second.sessionCount(kPhone), 1);
    EXPECT_EQ(second.post("zovizadud", kHello, token).first, 200);
    EXPECT_EQ(logout(second, token), 200);
    // A second logout with the same token must be refused, because the first one revoked it.
    EXPECT_EQ(logout(second, token), 401) << "revoked";
    EXPECT_EQ(second.post("zovizadud", kHello, token).first, 200)
        << "a revoked token translates as anonymous";
    EXPECT_FALSE(second.log().contains(token.toUtf8()));
}

TEST(ServerAccountsTest, TheDevelopmentClockExpiresCodesAndOpensTheLimits) {
    // accountLimits switches on the limit on how often codes can be sent, which the table below
    // runs into.
    DevService service(DevServiceOptions{.accountLimits = true});
    ASSERT_EQ(sendCode(service).first, 200);
    const QString challenge = service.smsChallenge(kPhone);
    const QString code = service.smsCode(kPhone);
    // Each send first moves the development clock by `advance` seconds. A resend at 0 s is refused
    // with some seconds left. At 55 s fewer than ten seconds are left, so a single digit is
    // expected. At 60 s (55 + 5) the send goes through.
    const struct {
        int advance;
        int status;
        const char* message;
    } sends[] = {
        {0, 429, "获取验证码太频繁，请 [0-9]+ 秒后再试。"},
        {55, 429, "获取验证码太频繁，请 [0-9] 秒后再试。"},
        {5, 200, nullptr},
    };
    for (const auto& c : sends) {
        service.advanceClock(c.advance);
        const auto [status, body] = sendCode(service);
        EXPECT_EQ(status, c.status) << c.advance;
        // The server's clock runs on while the test waits, so the seconds left may be fewer.
        if (c.message) {
            EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.message))
                            .match(body.value("message").toString())
                            .hasMatch())
                << body.value("message").toString().toStdString();
        }
    }
    // This brings the first challenge to 300 seconds old (0 + 55 + 5 + 240), the expires_in the
    // webhook test reads, so its code must now be refused as expired.
    service.advanceClock(240);
    const auto [status, body] =
        service.post("notes-api/auth/sms/login", loginBody(challenge, code), {});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(parse(body).value("message"), "验证码已过期，请重新获取。");
}

TEST(ServerAccountsTest, TwoServersShareOnePostgresDatabase) {
    const auto server = testPostgresUrl();
    if (!server) {
        GTEST_SKIP() << "PILO_TEST_POSTGRES_URL is not set: scripts/test.sh starts a PostgreSQL "
                        "server for the run and sets it";
    }
    // The URL this database gives is passed to both servers below, so both work on the same
    // tables.
    TemporaryPostgresDatabase database(*server);
    const QStringList environment{"PILO_DATABASE_URL=" + QString::fromStdString(database.url())};
    DevService first(DevServiceOptions{.environment = environment});
    DevService second(DevServiceOptions{.environment = environment});
    DevService* servers[] = {&first, &second};

    // Codes from both servers, then every login at once, half on each.
    constexpr int kLogins = 6;
    std::vector<QJsonObject> logins;
    for (int i = 0; i < kLogins; ++i) {
        // Even indexes go to the first server and odd ones to the second, so codes 0, 2 and 4 come
        // from the first and 1, 3 and 5 from the second.
        DevService& service = *servers[i % 2];
        EXPECT_EQ(sendCode(service).first, 200);
        logins.push_back(loginBody(service.smsChallenge(kPhone), service.smsCode(kPhone)));
    }
    std::vector<std::pair<int, QByteArray>> answers(kLogins);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLogins; ++i) {
        // i is captured by value and each thread writes only its own slot of answers, so the
        // threads share no element they both write.
        threads.emplace_back([&, i] {
            answers[i] = servers[i % 2]->post("notes-api/auth/sms/login", logins[i], {});
        });
    }
    // Every thread is joined before answers is read.
    for (std::thread& thread : threads) thread.join();
    std::set<QString> accounts;
    for (int i = 0; i < kLogins; ++i) {
        ASSERT_EQ(answers[i].first, 200) << answers[i].second.toStdString();
        // Concurrent logins for one phone must all resolve to the same user id; a set of more than
        // one id would mean two accounts were created.
        accounts.insert(parse(answers[i].second).value("user")["id"].toString());
    }
    EXPECT_EQ(accounts.size(), 1u) << "one phone, one account";
    // Asked only on the first server, the count includes the sessions made on the second, because
    // both use the one database.
    EXPECT_EQ(first.sessionCount(kPhone), kLogins);
    // A session made on one server ends on the other.
    EXPECT_EQ(logout(second, parse(answers[0].second).value("token").toString()), 200);
    EXPECT_EQ(first.sessionCount(kPhone), kLogins - 1);
}

TEST(ServerAccountsTest, TheWebhookSenderPostsTheCodeWithTheSecret) {
    SmsWebhookReceiver receiver;
    const QString secret = QStringLiteral("webhook-secret-for-the-test");
    // The one-second timeout is shorter than the receiver's held answer below, so that case fails
    // by timing out.
    DevService service(DevServiceOptions{
        .environment = {"PILO_SMS_SENDER=webhook",
                        "PILO_SMS_WEBHOOK_URL=" + QString::fromStdString(receiver.url()),
                        "PILO_SMS_WEBHOOK_SECRET=" + secret,
                        "PILO_SMS_WEBHOOK_TIMEOUT_SECONDS=1"}});

    const auto [status, answer] = sendCode(service);
    ASSERT_EQ(status, 200) << answer.value("message").toString().toStdString();
    const auto received = receiver.received();
    ASSERT_EQ(received.size(), 1u);
    const QJsonObject& body = received[0].body;
    EXPECT_EQ(received[0].secret, secret.toStdString());
    EXPECT_EQ(received[0].contentType, "application/json");
    EXPECT_EQ(body.value("phone"), kPhone);
    EXPECT_EQ(body.value("expires_in"), 300);
    EXPECT_EQ(body.value("challenge_id"), answer.value("challenge_id"));
    const QString code = body.value("code").toString();
    EXPECT_TRUE(body.value("text").toString().contains(code));
    EXPECT_EQ(service
                  .post("notes-api/auth/sms/login",
                        loginBody(answer.value("challenge_id").toString(), code), {})
                  .first,
              200);
    // With the webhook sender, the development route that looks up the latest code finds nothing.
    EXPECT_EQ(service.get("_dev/sms/latest?phone=" + kPhone).first, 404)
        << "the webhook sender keeps no codes";

    const struct {
        const char* what;
        int status;
        bool hold;
    } failures[] = {{"gateway error", 500, false}, {"no answer within the timeout", 200, true}};
    for (const auto& c : failures) {
        receiver.answer(c.status, c.hold);
        // Sent with a device id other than kDevice's.
        const auto [failedStatus, failed] = sendCode(service, QString(64, u'b'));
        EXPECT_EQ(failedStatus, 502) << c.what;
        EXPECT_EQ(failed.value("message"), "短信发送失败，请稍后重试。") << c.what;
        // Lets go of a held answer before the next case sets up the receiver again.
        receiver.release();
    }
    // Neither the webhook secret nor the code it carried may appear in the server's log.
    EXPECT_FALSE(service.log().contains(secret.toUtf8()));
    EXPECT_FALSE(service.log().contains(code.toUtf8()));
}

TEST(ServerAccountsTest, AnUnreachableWebhookIsASendFailure) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        httplib::Server probe;
        // Binding to any port returns a port that was free; the probe server is destroyed at the
        // end of the scope, so nothing is listening there when the service sends.
        port = probe.bind_to_any_port("127.0.0.1");
    }
    DevService service(DevServiceOptions{
        .environment = {"PILO_SMS_SENDER=webhook",
                        QStringLiteral("PILO_SMS_WEBHOOK_URL=http://127.0.0.1:%1/sms").arg(port),
                        "PILO_SMS_WEBHOOK_SECRET=s"}});
    const auto [status, answer] = sendCode(service);
    EXPECT_EQ(status, 502);
    EXPECT_EQ(answer.value("message"), "短信发送失败，请稍后重试。");
}

TEST(ServerAccountsTest, AWebhookSenderNeedsItsUrlAndSecret) {
    // Each environment leaves out one of the two settings the webhook sender needs; building the
    // service must throw in both cases.
    const QStringList missing[] = {
        {"PILO_SMS_SENDER=webhook", "PILO_SMS_WEBHOOK_SECRET=s"},
        {"PILO_SMS_SENDER=webhook", "PILO_SMS_WEBHOOK_URL=http://127.0.0.1:9/sms"},
    };
    for (const QStringList& environment : missing) {
        EXPECT_THROW(DevService(DevServiceOptions{.environment = environment}), std::runtime_error)
            << environment.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace pilo::test
