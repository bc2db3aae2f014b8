// Translations against the development service carry the signed-in account's token while
// someone is signed in, and the anonymous one before and after.
#include "account/account_access_token_provider.h"
#include "account/native_phone_account.h"
#include "account_test_support.h"
#include "common/event_loop.h"
#include "common/outcome.h"
#include "fakes/fake_keychain.h"
#include "service/access_token_provider.h"
#include "translation/gateway.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Starts a translation and waits up to 20 s for its callback, then returns whatever text the
// callback delivered.
QString translate(Gateway& gateway, const QString& text) {
    test::Outcome<QString> outcome;
    gateway.zovizadud(text, TranslationDirection::zhToEn, outcome.callback());
    EXPECT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }, 20000));
    return outcome.text();
}

TEST(AccountTokenHttpsTest, TranslationsCarryTheSignedInTokenOnlyWhileSignedIn) {
    test::DevService service;
    test::FakeKeychain keychain;
    test::AccountClients clients(service);
    std::shared_ptr<NativePhoneAccount> account = clients.make(keychain);
    test::TestBundle bundle(service.baseUrl());
    QTemporaryDir support;
    Gateway gateway(Bundle(bundle.path()), support.path(), Gateway::Transport(), {},
                    std::make_shared<AccountAccessTokenProvider>(account));
    // Reads the Authorization header of the last request the service saw, which is the one the
    // gateway just sent.
    auto bearer = [&] {
        return service.lastRequest().value("headers").toObject().value("Authorization").toString();
    };

    EXPECT_EQ(translate(gateway, "你好"), "hello");
    // Before any sign-in, the provider hands out the anonymous token.
    EXPECT_EQ(bearer(), "Bearer " + anonymousAccessToken());

    clients.smsLogin(*account, "13812340401");
    // Telling the gateway that the account changed makes it ask the provider again on its next
    // request.
    gateway.accountDidChange();
    EXPECT_EQ(translate(gateway, "你好"), "hello") << "asked again: the cache was dropped";
    EXPECT_EQ(bearer(), "Bearer " + *account->token());
    EXPECT_NE(*account->token(), anonymousAccessToken());

    account->logout();
    gateway.accountDidChange();
    EXPECT_EQ(translate(gateway, "世界"), "world");
    EXPECT_EQ(bearer(), "Bearer " + anonymousAccessToken());
    // All three translations reached the service, so the repeated text was not answered from a
    // cache.
    EXPECT_EQ(service.translations(), 3);
}

}  // namespace
}  // namespace pilo
