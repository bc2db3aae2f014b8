// A keyring that cannot be used at all: the daemon runs with no collection, or there is no
// session bus (built once for each). Signing in fails with the keyring message instead of
// leaving the user signed in for this run only.
#include "account/account_texts.h"
#include "account/native_phone_account.h"
#include "account_test_support.h"
#include "platform/linux/qtkeychain_keychain.h"
#include "support/dev_service.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

using Status = Keychain::Status;
constexpr bool kNoBus = PILO_KEYRING_NO_BUS;
#if PILO_KEYRING_NO_BUS
#define UNAVAILABLE_KEYRING_TEST NoBusKeyringTest
#else
#define UNAVAILABLE_KEYRING_TEST NoCollectionKeyringTest
#endif

TEST(UNAVAILABLE_KEYRING_TEST, NothingCanBeStoredAndLoginSaysSo) {
    QtKeychainKeychain keychain;
    const QString service = NativePhoneAccount::kKeychainService;
    const QString item = NativePhoneAccount::kKeychainAccount;
    EXPECT_EQ(keychain.write(service, item, "{}"), Status::unavailable);
    // Without a bus nothing can be said; without a collection nothing can be stored in one.
    EXPECT_EQ(keychain.read(service, item).status, kNoBus ? Status::unavailable : Status::notFound);
    EXPECT_EQ(keychain.remove(service, item), kNoBus ? Status::unavailable : Status::success);

    test::DevService devService;
    test::AccountClients clients(devService);
    auto account = clients.make(keychain);
    EXPECT_FALSE(account->user());
    const auto login = test::failureOf([&] { clients.smsLogin(*account, "13812340301"); });
    ASSERT_TRUE(login);
    EXPECT_EQ(login->message, account_texts::kCannotSave);
    EXPECT_FALSE(account->user());
    EXPECT_FALSE(account->token());
}

}  // namespace
}  // namespace pilo
