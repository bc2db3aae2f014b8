// The phone account client over real HTTPS against the development service; the keyring is the
// in-memory fake here so that its faults can be chosen (the real one has its own tests).
#include "account/account_texts.h"
#include "account/device_identifier.h"
#include "account/native_phone_account.h"
#include "account_test_support.h"
#include "common/test_bundle.h"
#include "fakes/fake_keychain.h"
#include "platform/bundle.h"
#include "platform/gateway_error.h"
#include "support/dev_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace pilo {
namespace {

using namespace std::chrono_literals;
namespace texts = account_texts;

using test::Failure;
using test::failureOf;

// Looks a header up by name while ignoring case, so a check does not depend on how the client
// capitalised the name.
QString header(const QJsonObject& request, const QString& name) {
    const QJsonObject headers = request.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toString();
    }
    // An absent header reads as an empty string, which is what the signed-out check compares
    // against.
    return {};
}

class PhoneAccountHttpsTest : public ::testing::Test {
  protected:
    // One development service serves all cases, so session counts and recorded requests carry over
    // between them. The cases therefore use different phone numbers.
    static void SetUpTestSuite() { service = new test::DevService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    // The prefix goes into the service's base URL, which lets a client reach routes such as
    // fault/slow/3000/.
    std::unique_ptr<NativePhoneAccount> makeAccount(const QString& prefix = {},
                                                    NativePhoneAccount::Limits limits = {}) {
        return clients.make(keychain, prefix, limits);
    }
    static QString sendCode(NativePhoneAccount& account, const QString& phone) {
        return test::AccountClients::sendCode(account, phone);
    }
    void smsLogin(NativePhoneAccount& account, const QString& phone,
                  const QJsonObject& extra = {}) {
        clients.smsLogin(account, phone, extra);
    }
    // Reads the fake keychain directly, giving none when no item is stored and the stored JSON
    // object otherwise.
    std::optional<QJsonObject> storedSession() {
        const auto data = keychain.item(NativePhoneAccount::kKeychainService,
                                        NativePhoneAccount::kKeychainAccount);
        if (!data) return std::nullopt;
        return QJsonDocument::fromJson(*data).object();
    }

    static test::DevService* service;
    test::FakeKeychain keychain;
    test::AccountClients clients{*service};
    // Keeps alive the TestBundles of accounts built straight from a bundle path.
    std::vector<std::unique_ptr<test::TestBundle>> bundles;
};

test::DevService* PhoneAccountHttpsTest::service = nullptr;

TEST_F(PhoneAccountHttpsTest, SmsLoginKeepsTheSessionInTheKeyringAndSignsLaterRequests) {
    auto account = makeAccount();
    EXPECT_FALSE(account->user());

    const QString challenge = sendCode(*account, "13812345678");
    const QJsonObject sendRequest = service->lastRequest();
    // The client puts the call's path under the service's /notes-api/ root.
    EXPECT_EQ(sendRequest.value("path"), "/notes-api/auth/sms/send");
    EXPECT_EQ(header(sendRequest, "Content-Type"), "application/json");
    EXPECT_EQ(header(sendRequest, "Authorization"), "") << "signed out: no token";
    // The client should send the device id derived from the test machine id that AccountClients
    // wrote.
    const QString device = *deviceIdentifierFromMachineId(test::kTestMachineId.toUtf8());
    EXPECT_EQ(sendRequest.value("body").toObject(),
              (QJsonObject{{"phone", "13812345678"}, {"device_id", device}}));

    // The caller's own "device_id" and consent keys are replaced by the client's.
    account->login("auth/sms/login", {{"phone", "13812345678"},
                                      {"challenge_id", challenge},
                                      {"code", service->smsCode("13812345678")},
                                      {"device_id", "0000"},
                                      {"remember", false},
                                      {"consent_version", "2000-01-01"}});
    const QJsonObject loginBody = service->lastRequest().value("body").toObject();
    EXPECT_EQ(loginBody.value("device_id"), device);
    // The values of remember, agreed and consent_version come out as the client sets them,
    // whatever the caller passed.
    EXPECT_EQ(loginBody.value("remember"), true);
    EXPECT_EQ(loginBody.value("agreed"), true);
    EXPECT_EQ(loginBody.value("consent_version"), "2026-11-14");

    ASSERT_TRUE(account->user());
    EXPECT_EQ(account->user()->value("phone"), "138****5678");
    const auto session = storedSession();
    ASSERT_TRUE(session);
    // The stored session holds exactly the token and the user.
    EXPECT_EQ(session->keys(), (QStringList{"token", "user"}));
    EXPECT_EQ(session->value("user").toObject(), *account->user());
    const QString token = session->value("token").toString();
    // What was stored passes isSessionToken, and the account reports the same token.
    EXPECT_TRUE(isSessionToken(token));
    EXPECT_EQ(account->token(), token);
    EXPECT_EQ(service->sessionCount("13812345678"), 1);

    // A later run of the app finds the session in the keyring and sends its token.
    auto later = makeAccount();
    // This client shares the keychain, so it reads the stored user without logging in.
    EXPECT_EQ(later->user(), account->user());
    // Once signed in, any call carries the stored token, even a send-code call.
    later->call("auth/sms/send", {{"phone", "13812345678"}});
    EXPECT_EQ(header(service->lastRequest(), "Authorization"), "Bearer " + token);
}

TEST_F(PhoneAccountHttpsTest, PasswordChangeThenPasswordLoginWithThePasswordAsTyped) {
    auto first = makeAccount();
    smsLogin(*first, "13912340001");
    auto second = makeAccount();
    smsLogin(*second, "13912340001");
    // Each SMS login made a session of its own, so the phone has two.
    EXPECT_EQ(service->sessionCount("13912340001"), 2);

    const QString password = QStringLiteral("  leading spaces kept");
    // A login with new_password sets the password and leaves only the session that this login
    // creates.
    smsLogin(*second, "13912340001", {{"new_password", password}});
    EXPECT_EQ(service->lastRequest().value("body")["new_password"], "<hidden>")
        << "the service keeps no password where tests can read it";
    EXPECT_EQ(service->sessionCount("13912340001"), 1) << "other devices are signed out";
    EXPECT_EQ(second->user()->value("has_password"), true);

    // The third client shares the fake keychain, so it starts with the session that second stored.
    auto third = makeAccount();
    // Trimming the leading spaces gives a different password, which the service refuses with 401.
    const auto trimmed = failureOf([&] {
        third->login("auth/password/login",
                     {{"phone", "13912340001"}, {"password", password.trimmed()}});
    });
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->domain, texts::kHttpErrorDomain);
    EXPECT_EQ(trimmed->code, 401);
    EXPECT_EQ(trimmed->message, "手机号或密码错误。");
    // The third client still holds the token it read at start.
    EXPECT_EQ(third->token(), second->token()) << "a failed login changes nothing";

    third->login("auth/password/login", {{"phone", "13912340001"}, {"password", password}});
    // The untrimmed password gives third a session of its own.
    EXPECT_NE(third->token(), second->token());
    EXPECT_EQ(third->user()->value("phone"), "139****0001");
    // The count is second's session plus third's new one.
    EXPECT_EQ(service->sessionCount("13912340001"), 2);
}

TEST_F(PhoneAccountHttpsTest, LogoutSucceedsWhenTheKeyringItemIsAlreadyGone) {
    auto account = makeAccount();
    smsLogin(*account, "13712340002");
    const QString token = *account->token();
    // Empties the fake keychain, so the item is gone before logout runs.
    keychain.clear();

    account->logout();
    // Logout still sends the token it holds in memory, with only the device id in the body.
    EXPECT_EQ(header(service->lastRequest(), "Authorization"), "Bearer " + token);
    EXPECT_EQ(service->lastRequest().value("body").toObject(),
              (QJsonObject{{"device_id", *account->deviceID()}}));
    EXPECT_FALSE(account->user());
    EXPECT_FALSE(account->token());
    // The service session ended even though there was nothing left to remove locally.
    EXPECT_EQ(service->sessionCount("13712340002"), 0);
}

TEST_F(PhoneAccountHttpsTest, AFailedLogoutKeepsTheUserSignedIn) {
    auto account = makeAccount();
    smsLogin(*account, "13712340003");
    const auto before = account->user();

    // The keyring refuses to let go of the item: the service session is over, but this
    // machine must say so instead of pretending to be signed out.
    keychain.removeUnavailable = true;
    // The service call went through but removing the item failed, so logout throws kCannotClear
    // and keeps both the user and the stored item.
    const auto keyring = failureOf([&] { account->logout(); });
    ASSERT_TRUE(keyring);
    EXPECT_EQ(keyring->message, texts::kCannotClear);
    EXPECT_EQ(account->user(), before);
    EXPECT_TRUE(storedSession());

    // The service no longer knows the token: its answer is shown and nothing changes here.
    keychain.removeUnavailable = false;
    // This logout reaches the service with a token that is already ended. The 401 message comes
    // through unchanged, and the user and the item stay.
    const auto refused = failureOf([&] { account->logout(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain, texts::kHttpErrorDomain);
    EXPECT_EQ(refused->code, 401);
    EXPECT_EQ(refused->message, "登录已失效，请重新登录。");
    EXPECT_EQ(account->user(), before);
    EXPECT_TRUE(storedSession());
}

TEST_F(PhoneAccountHttpsTest, RefusesLoginAnswersThatAreNotAKeptSession) {
    auto account = makeAccount();
    smsLogin(*account, "13612340004", {{"new_password", "password-1234"}});
    const auto session = storedSession();
    // Counts the keychain writes made so far, to show that the refused answers store nothing.
    const int writes = keychain.writes;

    // Each name picks a route under fault/login/ whose login answer the client must refuse, and
    // every one has to fail with kBadLoginAnswer.
    for (const char* change :
         {"expires-3600", "expires-string", "expires-missing", "token-42", "token-44", "token-plus",
          "token-number", "token-missing", "user-missing", "user-string", "remember-false",
          "remember-string", "remember-missing"}) {
        auto faulty = makeAccount(QStringLiteral("fault/login/%1/").arg(change));
        const auto failure = failureOf([&] {
            faulty->login("auth/password/login",
                          {{"phone", "13612340004"}, {"password", "password-1234"}});
        });
        ASSERT_TRUE(failure) << change;
        EXPECT_EQ(failure->message, texts::kBadLoginAnswer) << change;
        // Every faulty client read the earlier stored session at start and keeps its token.
        EXPECT_EQ(faulty->token(), session->value("token").toString()) << change;
    }
    EXPECT_EQ(keychain.writes, writes) << "nothing is stored";
    EXPECT_EQ(storedSession(), session);

    // The same route with an honest answer is accepted, so the table tests the answers only.
    makeAccount()->login("auth/password/login",
                         {{"phone", "13612340004"}, {"password", "password-1234"}});
    // An ordinary answer on the same route is stored and replaces the old session.
    EXPECT_NE(storedSession(), session);
}

TEST_F(PhoneAccountHttpsTest, ServiceFailuresGiveTheAccountMessages) {
    // Malformed or oversized answers surface as a gateway error with code 0 and the timeout text.
    // A JSON 401 keeps the HTTP domain, its code and the verification message.
    const struct {
        const char* prefix;
        QString domain;
        int code;
        QString message;
    } cases[] = {
        {"fault/html502/", GatewayError::domainName(), 0, texts::kTimeout},
        {"fault/notjson/", GatewayError::domainName(), 0, texts::kTimeout},
        {"fault/array/", GatewayError::domainName(), 0, texts::kTimeout},
        {"fault/empty/", GatewayError::domainName(), 0, texts::kTimeout},
        {"fault/size/128001/", GatewayError::domainName(), 0, texts::kTimeout},
        {"fault/json401/", texts::kHttpErrorDomain, 401, texts::kVerificationFailed},
    };
    // Each prefix gets its own client, so its route applies only to that call.
    for (const auto& c : cases) {
        auto account = makeAccount(c.prefix);
        const auto failure = failureOf([&] {
            account->call("auth/sms/send", {{"phone", "13512340005"}});
        });
        ASSERT_TRUE(failure) << c.prefix;
        EXPECT_EQ(failure->domain, c.domain) << c.prefix;
        EXPECT_EQ(failure->code, c.code) << c.prefix;
        EXPECT_EQ(failure->message, c.message) << c.prefix;
    }
    // The largest answer allowed still counts.
    const QJsonObject largest =
        makeAccount("fault/size/128000/")->call("auth/sms/send", {{"phone", "13512340005"}});
    EXPECT_TRUE(largest.value("challenge_id").isString());
}

TEST_F(PhoneAccountHttpsTest, WrongAndExpiredCodesGetTheServiceAnswers) {
    auto account = makeAccount();
    auto tryCode = [&](const QString& challenge, const QString& code) {
        return failureOf([&] {
            account->login("auth/sms/login",
                           {{"phone", "13412340006"}, {"challenge_id", challenge}, {"code", code}});
        });
    };
    const QString challenge = sendCode(*account, "13412340006");
    const QString code = service->smsCode("13412340006");
    // Chosen to differ from the real code, whatever six digits that code is.
    const QString wrong = code == "000000" ? "111111" : "000000";
    // Attempts one to four each get 400.
    for (int attempt = 1; attempt < 5; ++attempt) {
        const auto failure = tryCode(challenge, wrong);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, texts::kHttpErrorDomain);
        EXPECT_EQ(failure->code, 400);
        EXPECT_EQ(failure->message, "验证码错误，请重新输入。");
    }
    // The fifth wrong code ends the challenge with 429.
    const auto fifth = tryCode(challenge, wrong);
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->code, 429);
    EXPECT_EQ(fifth->message, "验证码错误次数过多，请重新获取。");
    // After that, even the right code gets 429 because the challenge is spent.
    const auto spent = tryCode(challenge, code);
    ASSERT_TRUE(spent) << "the right code no longer helps";
    EXPECT_EQ(spent->code, 429);

    // A new challenge starts the count again.
    const QString next = sendCode(*account, "13412340006");
    // Moving the service's clock 301 seconds on is enough for the new code to expire.
    service->advanceClock(301);
    const auto expired = tryCode(next, service->smsCode("13412340006"));
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->code, 400);
    EXPECT_EQ(expired->message, "验证码已过期，请重新获取。");
    // No attempt succeeded, so the account is still signed out.
    EXPECT_FALSE(account->user());
}

TEST_F(PhoneAccountHttpsTest, TheRequestAndWaitLimitsEndSlowAnswers) {
    // Each answer does come, after 3 s: without the limit in question the call would succeed.
    const struct {
        const char* prefix;
        NativePhoneAccount::Limits limits;
    } cases[] = {
        // Nothing at all arrives: the request timeout ends it.
        {"fault/silent/3000/", {.requestTimeout = 300ms, .waitLimit = 60s}},
        // Bytes keep arriving: only the wait limit ends it.
        {"fault/slow/3000/", {.requestTimeout = 60s, .waitLimit = 300ms}},
    };
    // Each limit under test is 300 ms against a 3 s answer, so each call fails well before the
    // answer would come.
    for (const auto& c : cases) {
        auto account = makeAccount(c.prefix, c.limits);
        const auto failure = failureOf([&] {
            account->call("auth/sms/send", {{"phone", "13312340007"}});
        });
        ASSERT_TRUE(failure) << c.prefix;
        EXPECT_EQ(failure->message, texts::kTimeout) << c.prefix;
    }
    // By default, the overall wait is 2 s longer than one request's timeout.
    const NativePhoneAccount::Limits defaults;
    EXPECT_EQ(defaults.requestTimeout, 12s);
    EXPECT_EQ(defaults.waitLimit, 14s);
}

TEST_F(PhoneAccountHttpsTest, StoppingEndsACallInFlight) {
    auto account = makeAccount("fault/slow/3000/");
    // The call runs on another thread, so this thread can stop it while it waits on the slow
    // route.
    auto call = std::async(std::launch::async, [&] {
        return failureOf([&] { account->call("auth/sms/send", {{"phone", "13312340008"}}); });
    });
    // The call is in flight once the service has seen it.
    const auto arrived = [&] {
        return service->lastRequest().value("body")["phone"] == "13312340008";
    };
    // Polls up to 1000 times at 10 ms, about 10 s in all, for the request to show up at the
    // service.
    for (int i = 0; i < 1000 && !arrived(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(arrived()) << "the call never reached the service";
    // Calling stop ends the waiting call, which then fails with the timeout text.
    account->stop();
    const auto failure = call.get();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, texts::kTimeout);
    // A call made after stop also fails.
    EXPECT_TRUE(failureOf([&] { account->call("auth/sms/send", {{"phone", "13312340008"}}); }));
}

TEST_F(PhoneAccountHttpsTest, NoDeviceIdentifierMeansNoRequest) {
    // Removing the machine id file before the account is made leaves the account without a device
    // id.
    QFile::remove(clients.machineIdPath());
    auto account = makeAccount();
    // Clearing what the service recorded lets the check below see whether this call arrived.
    service->reset();
    const auto failure = failureOf([&] {
        account->call("auth/sms/send", {{"phone", "13212340009"}});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, texts::kDeviceUnavailable);
    // The last recorded phone is not this one, so no request from this call reached the service.
    EXPECT_NE(service->lastRequest().value("body")["phone"], "13212340009");
}

TEST_F(PhoneAccountHttpsTest, AKeyringThatCannotBeWrittenFailsTheLoginAndKeepsThePrevious) {
    auto account = makeAccount();
    smsLogin(*account, "13112340010");
    const auto before = account->token();

    // From here on, every keychain write fails.
    keychain.writeUnavailable = true;
    const auto failure = failureOf([&] { smsLogin(*account, "13112340010"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, texts::kCannotSave);
    // The failed login kept the earlier token.
    EXPECT_EQ(account->token(), before);

    // Clearing empties the items, but writes stay refused.
    keychain.clear();
    auto fresh = makeAccount();
    // A call needs no keychain write, so it still works.
    EXPECT_FALSE(failureOf([&] { fresh->call("auth/sms/send", {{"phone", "13112340010"}}); }));
    // The login cannot be stored, so it fails and leaves the client signed out.
    EXPECT_TRUE(failureOf([&] { smsLogin(*fresh, "13112340010"); }));
    EXPECT_FALSE(fresh->user()) << "not signed in for this run only either";
}

TEST_F(PhoneAccountHttpsTest, TrustAndResourceErrorsComeOutUnchanged) {
    // Another authority's certificate: the connection is refused like a broken network.
    bundles.push_back(std::make_unique<test::TestBundle>(
        service->baseUrl(), test::readFileOrDie(test::DevService::devCertPath("other-ca.pem"))));
    NativePhoneAccount otherCa(Bundle(bundles.back()->path()), keychain, {},
                               clients.machineIdPath());
    const auto refused = failureOf([&] {
        otherCa.call("auth/sms/send", {{"phone", "13012340011"}});
    });
    ASSERT_TRUE(refused);
    // A refused certificate gives the same timeout text as a broken network.
    EXPECT_EQ(refused->message, texts::kTimeout);

    QTemporaryDir folder;
    // This bundle path does not exist.
    NativePhoneAccount noBundle(Bundle(folder.path() + "/missing.app"), keychain, {},
                                clients.machineIdPath());
    const auto missing = failureOf([&] {
        noBundle.call("auth/sms/send", {{"phone", "13012340011"}});
    });
    ASSERT_TRUE(missing);
    // A missing bundle reports that resources are incomplete, not a timeout.
    EXPECT_EQ(missing->message, gatewayMessages::kResourcesIncomplete);
}

}  // namespace
}  // namespace pilo
