// The development service's account book: the rules behind the answers the client meets.
#include "server/account_book.h"
#include "server/accounts/log_sms_sender.h"
#include "server/accounts/store_factory.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pilo::server {
namespace {

// Sixty-four lowercase letters is a device id the book accepts. The refused cases below show that
// 63 letters, or 64 uppercase ones, are turned away.
const QString kDevice(64, u'a');

// Produces compact JSON bytes, the form every book entry point here takes as its request body.
QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds a complete, valid login body. Keys in extra are inserted after the defaults, so a case
// can replace remember, agreed or consent_version, or add challenge_id, code, password or
// new_password.
QJsonObject loginBody(const QString& phone, QJsonObject extra) {
    QJsonObject body{{"phone", phone},
                     {"device_id", kDevice},
                     {"remember", true},
                     {"agreed", true},
                     {"consent_version", "2026-11-14"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    return body;
}

class AccountBookTest : public ::testing::Test {
  protected:
    // Signs the phone in by SMS; the reply of the login.
    AccountReply smsLogin(const QString& phone, QJsonObject extra = {}) {
        // The book hands the sent message back through this out-parameter, in place of an SMS
        // reaching a phone.
        std::optional<SmsMessage> sms;
        EXPECT_EQ(book.sendCode(json({{"phone", phone}, {"device_id", kDevice}}), &sms).status,
                  200);
        EXPECT_TRUE(sms);
        // The fresh challenge and its code join the caller's extra keys, so they reach the login
        // body through the same override loop.
        extra.insert("challenge_id", sms->challengeId);
        extra.insert("code", sms->code);
        return book.smsLogin(json(loginBody(phone, extra)));
    }
    // An in-memory database; no limits on sending codes, since the cases send many.
    AccountBook book{AccountBookParts{openAccountStore("sqlite::memory:", 0),
                                      std::make_shared<LogSmsSender>(false),
                                      AccountLimits::none()}};
};

TEST_F(AccountBookTest, SendsSixDigitCodesOnlyForWellFormedRequests) {
    std::optional<SmsMessage> sms;
    const AccountReply sent =
        book.sendCode(json({{"phone", "13812345678"}, {"device_id", kDevice}}), &sms);
    ASSERT_EQ(sent.status, 200);
    ASSERT_TRUE(sms);
    // The challenge id in the reply matches the one in the message, which ties a later login to
    // this send.
    EXPECT_EQ(sent.body.value("challenge_id"), sms->challengeId);
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(sms->code).hasMatch());
    // The book also keeps the latest message per phone, and it holds the same code.
    EXPECT_EQ(book.latestSms("13812345678")->code, sms->code);

    // Each refused body is paired with the message the book answers. A bad phone, a missing
    // device_id or an unknown key all get 400, just as bytes that are not JSON do.
    const struct {
        QByteArray body;
        QString message;
    } refused[] = {
        {json({{"phone", "13812345678"}, {"device_id", QString(63, u'a')}}),
         "无法识别设备，请更新墨舟后重试。"},
        {json({{"phone", "13812345678"}, {"device_id", QString(64, u'A')}}),
         "无法识别设备，请更新墨舟后重试。"},
        {json({{"phone", "13812345678"}}), "请求格式不正确。"},
        {json({{"phone", "12812345678"}, {"device_id", kDevice}}), "手机号格式不正确。"},
        {json({{"phone", "13812345678"}, {"device_id", kDevice}, {"extra", 1}}),
         "请求格式不正确。"},
        {"not json", "请求格式不正确。"},
    };
    // Each failure prints the body, so the case that failed is named.
    for (const auto& c : refused) {
        const AccountReply reply = book.sendCode(c.body);
        EXPECT_EQ(reply.status, 400) << c.body.toStdString();
        EXPECT_EQ(reply.body.value("message"), c.message) << c.body.toStdString();
    }
}

TEST_F(AccountBookTest, LoginsIssueKeptSessionsWithMaskedPhones) {
    const AccountReply login = smsLogin("13812345678");
    ASSERT_EQ(login.status, 200);
    // The token is 43 characters from the URL-safe base64 alphabet, the unpadded length for 32
    // bytes.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$")
                    .match(login.body.value("token").toString())
                    .hasMatch());
    EXPECT_EQ(login.body.value("remember"), true);
    // A remembered session carries expires_at 0.
    EXPECT_EQ(login.body.value("expires_at"), 0);
    EXPECT_EQ(login.body.value("user")["phone"], "138****5678");
    EXPECT_EQ(login.body.value("user")["has_password"], false);
    // A second login for the same phone issues a different token.
    EXPECT_NE(smsLogin("13812345678").body.value("token"), login.body.value("token"));

    // A session that is not remembered expires: the app refuses such answers.
    const AccountReply brief = smsLogin("13812345678", {{"remember", false}});
    EXPECT_EQ(brief.body.value("remember"), false);
    // The value 86400 is 24 × 3600 seconds.
    EXPECT_EQ(brief.body.value("expires_at"), 86400);

    // Login answers 400 to a body that has not agreed, or that names another consent version.
    EXPECT_EQ(smsLogin("13812345678", {{"agreed", false}}).status, 400);
    EXPECT_EQ(smsLogin("13812345678", {{"consent_version", "2025-01-01"}}).status, 400);
    // The password "short" has 5 characters, below the 8 the length rule asks for.
    EXPECT_EQ(smsLogin("13812345678", {{"new_password", "short"}}).body.value("message"),
              "密码需为 8～64 位。");
}

TEST_F(AccountBookTest, AChallengeBelongsToOnePhoneAndIsUsedOnce) {
    std::optional<SmsMessage> sms;
    book.sendCode(json({{"phone", "13812345678"}, {"device_id", kDevice}}), &sms);
    const QJsonObject other =
        loginBody("13912345678", {{"challenge_id", sms->challengeId}, {"code", sms->code}});
    // The challenge was sent to another phone, so its code does not log this one in.
    EXPECT_EQ(book.smsLogin(json(other)).body.value("message"), "验证码无效，请重新获取。");

    const QJsonObject mine =
        loginBody("13812345678", {{"challenge_id", sms->challengeId}, {"code", sms->code}});
    // The attempt from the other phone did not use the challenge up, so its own phone still logs
    // in.
    EXPECT_EQ(book.smsLogin(json(mine)).status, 200);
    // A second use of the challenge is refused with the same message a foreign phone gets.
    EXPECT_EQ(book.smsLogin(json(mine)).body.value("message"), "验证码无效，请重新获取。");
}

TEST_F(AccountBookTest, PasswordFailuresLockPasswordLoginUntilAnSmsLogin) {
    // This SMS login sets the password that the lambda below then tries.
    smsLogin("13812345678", {{"new_password", "correct horse"}});
    auto passwordLogin = [&](const QString& password) {
        return book.passwordLogin(json(loginBody("13812345678", {{"password", password}})));
    };
    // Each wrong password answers 401 until the count of failures reaches kMaxPasswordFailures.
    for (int i = 0; i < AccountBook::kMaxPasswordFailures; ++i) {
        EXPECT_EQ(passwordLogin("wrong").status, 401);
    }
    // From then on, even the right password gets 429.
    EXPECT_EQ(passwordLogin("correct horse").status, 429);
    // An SMS login lifts the lock.
    smsLogin("13812345678");
    EXPECT_EQ(passwordLogin("correct horse").status, 200);
    // An unknown phone gets the same 401 as a wrong password.
    EXPECT_EQ(
        book.passwordLogin(json(loginBody("13900000000", {{"password", "whatever1"}}))).status, 401)
        << "no such account";
}

TEST_F(AccountBookTest, LogoutEndsOnlyAKnownSession) {
    const QString token = smsLogin("13812345678").body.value("token").toString();
    EXPECT_EQ(book.sessionCount("13812345678"), 1);
    const QByteArray body = json({{"device_id", kDevice}});
    // No Authorization header gives 401.
    EXPECT_EQ(book.logout(body, "").status, 401);
    // The token with its last character replaced is unknown to the book.
    EXPECT_EQ(book.logout(body, ("Bearer " + token.left(42) + "x").toStdString()).status, 401);
    // A valid token with a malformed device_id is refused with 400. The session survives, as the
    // next logout shows.
    EXPECT_EQ(book.logout(json({{"device_id", "x"}}), ("Bearer " + token).toStdString()).status,
              400);
    EXPECT_EQ(book.logout(body, ("Bearer " + token).toStdString()).status, 200);
    EXPECT_EQ(book.sessionCount("13812345678"), 0);
    // The ended session's token is no longer known.
    EXPECT_EQ(book.logout(body, ("Bearer " + token).toStdString()).status, 401);
}

}  // namespace
}  // namespace pilo::server
