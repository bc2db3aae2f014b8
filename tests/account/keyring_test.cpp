// The real desktop keyring (gnome-keyring on a private session bus), unlocked as after a
// desktop login: items, and the account session kept in it from login to logout.
#include "account/account_texts.h"
#include "account/native_phone_account.h"
#include "account_test_support.h"
#include "platform/linux/qtkeychain_keychain.h"
#include "support/dev_service.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace pilo {
namespace {

using Status = Keychain::Status;
// A service name of its own, so these items never touch the session stored under
// NativePhoneAccount::kKeychainService.
const QString kService = QStringLiteral("com.pilo.zovizadud.keyring-test");

TEST(QtKeychainTest, StoresReplacesAndRemovesItemsByServiceAndAccount) {
    QtKeychainKeychain keychain;
    // The case expects a keyring that holds no such item when it starts.
    EXPECT_EQ(keychain.read(kService, "first").status, Status::notFound);
    EXPECT_EQ(keychain.write(kService, "first", R"({"n":1})"), Status::success);
    EXPECT_EQ(keychain.write(kService, "second", "other"), Status::success);
    // Items are kept apart by account: writing "second" left "first" as it was.
    EXPECT_EQ(keychain.read(kService, "first").data, R"({"n":1})");

    // Writing to an existing item replaces its data.
    EXPECT_EQ(keychain.write(kService, "first", R"({"n":2})"), Status::success);
    const Keychain::ReadResult replaced = keychain.read(kService, "first");
    EXPECT_EQ(replaced.status, Status::success);
    EXPECT_EQ(replaced.data, R"({"n":2})");
    // The same account name under another service is a different item.
    EXPECT_EQ(keychain.read("com.pilo.zovizadud.other", "first").status, Status::notFound);

    EXPECT_EQ(keychain.remove(kService, "first"), Status::success);
    EXPECT_EQ(keychain.read(kService, "first").status, Status::notFound);
    EXPECT_EQ(keychain.read(kService, "second").data, "other");
    // Removing an item that is not there still answers success.
    EXPECT_EQ(keychain.remove(kService, "first"), Status::success) << "already gone";
}

TEST(QtKeychainTest, KeepsAnsweringAfterTheThreadsThatAskedHaveEnded) {
    static QtKeychainKeychain keychain;  // outlives a thread that might never return
    for (int round = 0; round < 3; ++round) {
        // Each round asks from a thread of its own, which ends afterwards.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> answered = answer->get_future();
        // The thread holds its own reference to the promise, so the promise lives until its value
        // is set, even after the test has moved on.
        std::thread([answer, round] {
            const QByteArray data = QByteArray::number(round);
            // A round counts as a success only if this thread's write succeeds and a read from the
            // same thread returns this round's data.
            answer->set_value(keychain.write(kService, "threads", data) == Status::success &&
                              keychain.read(kService, "threads").data == data);
        }).detach();
        // Not a measure of speed: a keyring that stopped answering would never answer.
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the keyring stopped answering in round " << round;
        EXPECT_TRUE(answered.get()) << round;
    }
}

class KeyringAccountTest : public ::testing::Test {
  protected:
    // One development service serves the whole suite, and each fixture builds its clients from it.
    static void SetUpTestSuite() { service = new test::DevService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    // Reads the item the account keeps its session in, so a test can check what login and logout
    // left in the keyring.
    Keychain::ReadResult storedSession() {
        return keychain.read(NativePhoneAccount::kKeychainService,
                             NativePhoneAccount::kKeychainAccount);
    }

    static test::DevService* service;
    QtKeychainKeychain keychain;
    // This member is built from service, which is set because SetUpTestSuite runs before any
    // fixture of the suite is constructed.
    test::AccountClients clients{*service};
};

test::DevService* KeyringAccountTest::service = nullptr;

TEST_F(KeyringAccountTest, TheSessionLivesInTheKeyringFromLoginToLogout) {
    auto account = clients.make(keychain);
    clients.smsLogin(*account, "13812340101");
    // Login writes the session to the keyring as JSON that holds the token and the user.
    const Keychain::ReadResult stored = storedSession();
    ASSERT_EQ(stored.status, Status::success);
    const QJsonObject session = QJsonDocument::fromJson(stored.data).object();
    EXPECT_EQ(session.value("token"), *account->token());
    EXPECT_EQ(session.value("user").toObject(), *account->user());

    // A second client on the same keychain stands for a later launch, and it reads the stored
    // user.
    auto nextLaunch = clients.make(keychain);
    EXPECT_EQ(nextLaunch->user(), account->user());
    // Logout ends the service session and removes the item, so a client made afterwards finds no
    // one signed in.
    nextLaunch->logout();
    EXPECT_FALSE(nextLaunch->user());
    EXPECT_EQ(storedSession().status, Status::notFound);
    EXPECT_FALSE(clients.make(keychain)->user());
    EXPECT_EQ(service->sessionCount("13812340101"), 0);
}

TEST_F(KeyringAccountTest, LogoutSucceedsWhenTheItemIsAlreadyGone) {
    auto account = clients.make(keychain);
    clients.smsLogin(*account, "13812340102");
    // The item is removed behind the account's back, so logout has nothing left to remove.
    ASSERT_EQ(
        keychain.remove(NativePhoneAccount::kKeychainService, NativePhoneAccount::kKeychainAccount),
        Status::success);
    // failureOf returning none means logout threw nothing.
    EXPECT_FALSE(test::failureOf([&] { account->logout(); }));
    EXPECT_FALSE(account->user());
}

}  // namespace
}  // namespace pilo
