// The app's account client, the real keyring and pilo-server with its SQLite store: a session
// signed in before the server restarts is still the server's afterwards.
#include "account/native_phone_account.h"
#include "account_test_support.h"
#include "platform/linux/qtkeychain_keychain.h"
#include "support/dev_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

const QString kPhone = QStringLiteral("13812340301");

TEST(AccountRestartTest, TheAppKeepsItsSessionAcrossARestartOfTheServer) {
    QTemporaryDir data;
    QtKeychainKeychain keychain;
    std::optional<QJsonObject> user;
    {
        test::DevService service(test::DevServiceOptions{.dataDir = data.path()});
        test::AccountClients clients(service);
        auto account = clients.make(keychain);
        clients.smsLogin(*account, kPhone);
        user = account->user();
        ASSERT_TRUE(user);
        ASSERT_EQ(service.terminate(), 0);
    }

    test::DevService restarted(test::DevServiceOptions{.dataDir = data.path()});
    EXPECT_EQ(restarted.sessionCount(kPhone), 1);
    test::AccountClients clients(restarted);
    auto nextLaunch = clients.make(keychain);
    EXPECT_EQ(nextLaunch->user(), user) << "the session came back from the keyring";
    const auto failure = test::failureOf([&] { nextLaunch->logout(); });
    EXPECT_FALSE(failure) << "the server no longer knew the token: "
                          << (failure ? failure->message.toStdString() : "");
    EXPECT_EQ(restarted.sessionCount(kPhone), 0);
}

}  // namespace
}  // namespace pilo
