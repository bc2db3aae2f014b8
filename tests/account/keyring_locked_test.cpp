// The real keyring, locked after the user signed in (a screen lock, or the user locking it):
// the session can be neither stored nor cleared, and the app must say so.
#include "account/account_texts.h"
#include "account/native_phone_account.h"
#include "account_test_support.h"
#include "platform/linux/qtkeychain_keychain.h"
#include "support/dev_service.h"
#include "support/keyring_session.h"

#include <gtest/gtest.h>

namespace pilo {
namespace test {
extern KeyringSession* keyringSession;
}
namespace {

using Status = Keychain::Status;

TEST(LockedKeyringTest, ALockedItemIsNeverTakenForMissing) {
    test::DevService service;
    test::AccountClients clients(service);
    QtKeychainKeychain keychain;
    auto account = clients.make(keychain);
    clients.smsLogin(*account, "13812340201");
    const auto user = account->user();
    const auto token = account->token();

    test::keyringSession->lockCollection();
    const QString keyringService = NativePhoneAccount::kKeychainService;
    const QString item = NativePhoneAccount::kKeychainAccount;
    EXPECT_EQ(keychain.read(keyringService, item).status, Status::unavailable);
    EXPECT_EQ(keychain.write(keyringService, item, "{}"), Status::unavailable);
    EXPECT_EQ(keychain.remove(keyringService, item), Status::unavailable)
        << "the locked item is still there";

    // Logging out would leave the session behind, to come back once unlocked.
    const auto logout = test::failureOf([&] { account->logout(); });
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->message, account_texts::kCannotClear);
    EXPECT_EQ(account->user(), user);

    const auto login = test::failureOf([&] { clients.smsLogin(*account, "13812340202"); });
    ASSERT_TRUE(login);
    EXPECT_EQ(login->message, account_texts::kCannotSave);
    EXPECT_EQ(account->token(), token);
}

// The keyring was away once (the daemon not started yet, or crashed) and is back: the next
// attempt asks it again, both for the stored session and for a new sign-in.
TEST(LockedKeyringTest, AKeyringThatComesBackIsAskedAgain) {
    // Unlocked, whatever an earlier case left.
    test::keyringSession->stopDaemon();
    test::keyringSession->restartDaemon();
    test::DevService service;
    test::AccountClients clients(service);
    QtKeychainKeychain keychain;
    auto first = clients.make(keychain);
    clients.smsLogin(*first, "13812340211");
    const auto user = first->user();
    ASSERT_TRUE(user);

    test::keyringSession->stopDaemon();
    // A start while the keyring is away: nothing can be read, and a sign-in cannot be kept.
    auto account = clients.make(keychain);
    EXPECT_FALSE(account->user());
    const auto login = test::failureOf([&] { clients.smsLogin(*account, "13812340212"); });
    ASSERT_TRUE(login);
    EXPECT_EQ(login->message, account_texts::kCannotSave);

    test::keyringSession->restartDaemon();
    EXPECT_EQ(account->user(), user) << "the stored session is read once the keyring is back";
    EXPECT_FALSE(test::failureOf([&] { clients.smsLogin(*account, "13812340213"); }))
        << "and a sign-in is kept";
    EXPECT_TRUE(account->token());
}

}  // namespace
}  // namespace pilo
