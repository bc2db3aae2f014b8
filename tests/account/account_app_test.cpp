// The account inside the application: the window's account button and menu item, translating
// blocked while the account changes, cached translations dropped when it has changed, and the
// panel on the window's level.
#include "account/account_controller.h"
#include "account/account_panel.h"
#include "app/editor.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "common/event_loop.h"
#include "fakes/fake_phone_account.h"
#include "fakes/scripted_account_dialogs.h"
#include "support/app_harness.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using Choice = PhoneLoginAnswer::Choice;

// Builds the whole app on the harness, but with the fake account and the scripted dialogs. The
// fixture holds both as shared pointers, so tests can script them and read back what they
// recorded.
class AccountAppTest : public ::testing::Test, protected test::AppHarness {
  protected:
    // Menu, window and service client come first, then the account loads. Waiting for the hint
    // with no request in flight gives each test a settled start.
    void SetUp() override {
        AppEnvironment environment = AppHarness::environment();
        environment.account = account;
        environment.accountDialogs = dialogs;
        createApp(environment);
        app->buildMenu();
        app->buildWindow();
        app->startServiceClient();
        app->account().loadAccount();
        ASSERT_TRUE(test::waitUntil([&] {
            return app->statusText() == "输入中文，表达简单一点。" &&
                   !app->account().hasRequestsInFlight();
        }));
    }
    // Releasing first lets any request a test held run to its end, so none is still waiting when
    // the app goes.
    void TearDown() override {
        account->release();
        app.reset();  // before the account and dialogs it was given
    }

    // Waits until the app is no longer busy, so transport.calls() has counted every request this
    // translation made.
    void translate(const QString& text) {
        app->window()->input->setPlainText(text);
        app->performTranslation();
        ASSERT_TRUE(test::waitUntil([&] { return !app->busy(); }));
    }
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] { return !app->account().hasRequestsInFlight(); }));
    }
    // Matches menu actions by their exact text and returns nullptr when none matches, which
    // callers assert against.
    QAction* menuItem(const QString& text) {
        for (QAction* action : app->window()->menuBar()->findChildren<QAction*>()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    std::shared_ptr<test::FakePhoneAccount> account = std::make_shared<test::FakePhoneAccount>();
    std::shared_ptr<test::ScriptedAccountDialogs> dialogs =
        std::make_shared<test::ScriptedAccountDialogs>();
};

// With no user, the button shows the login dialog. Once the fake has a user, the menu item opens
// the panel instead, and the tooltip masks 13812345678 as 138****5678.
TEST_F(AccountAppTest, TheAccountButtonAndTheMenuItemOpenTheAccount) {
    EXPECT_EQ(app->window()->accountButton->toolTip(), "我的账号 · 点击登录");
    EXPECT_TRUE(app->window()->accountButton->isEnabled());
    app->window()->accountButton->click();
    EXPECT_EQ(dialogs->shown, QStringList{"phoneLogin"});

    QAction* item = menuItem("我的账号…");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    account->setUser(QJsonObject{{"phone", "13812345678"}});
    item->trigger();
    EXPECT_TRUE(app->accountPanelVisible());
    EXPECT_EQ(app->window()->accountButton->toolTip(), "我的账号 · 138****5678");
    EXPECT_EQ(dialogs->parents.front(), app->window());
}

// hold() keeps the logout request pending. While it waits, zovizadudButton is disabled and
// performTranslation sends nothing. After release the button is enabled again and the typed text
// is kept.
TEST_F(AccountAppTest, TranslatingWaitsWhileTheAccountChanges) {
    account->setUser(QJsonObject{{"phone", "13812345678"}});
    app->openMyAccount();
    app->window()->input->setPlainText("你好");
    EXPECT_TRUE(app->window()->zovizadudButton->isEnabled());

    dialogs->logoutConfirmations.push_back(true);
    account->hold();
    app->account().panel()->accountLogoutButton->click();
    ASSERT_TRUE(test::waitUntil([&] { return account->waiting() == 1; }));
    EXPECT_TRUE(app->accountChanging());
    EXPECT_FALSE(app->window()->zovizadudButton->isEnabled());
    app->performTranslation();
    EXPECT_FALSE(app->busy());
    EXPECT_EQ(transport.calls(), 0);
    // The account itself says to wait too.
    app->openMyAccount();
    EXPECT_EQ(app->statusText(), "请等待当前操作完成。");
    EXPECT_TRUE(app->statusIsError());

    account->release();
    settle();
    EXPECT_FALSE(app->accountChanging());
    EXPECT_TRUE(app->window()->zovizadudButton->isEnabled());
    EXPECT_EQ(app->window()->input->toPlainText(), "你好") << "the text typed stays";
}

// The second identical translation comes from the cache, so there is one call. A password sign-in
// drops the cache, so the third translation reaches the transport and the count becomes 2.
TEST_F(AccountAppTest, ASignInDropsTheTranslationsCachedBeforeIt) {
    translate("你好");
    translate("你好");
    EXPECT_EQ(transport.calls(), 1) << "the second answer came from the cache";

    dialogs->phoneLogins.push_back(PhoneLoginAnswer{Choice::password, "13812345678", true});
    dialogs->secrets.push_back("password");
    app->openMyAccount();
    settle();
    ASSERT_TRUE(account->user());
    translate("你好");
    EXPECT_EQ(transport.calls(), 2) << "asked again for the new account";
}

// The app starts pinned, so the panel carries WindowStaysOnTopHint and loses it after togglePin.
// isVisible is checked as well because changing a Qt widget's window flags hides it.
TEST_F(AccountAppTest, ThePanelTakesTheWindowsLevel) {
    account->setUser(QJsonObject{{"phone", "13812345678"}});
    ASSERT_TRUE(app->pinned());
    app->openMyAccount();
    AccountPanel* panel = app->account().panel();
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    app->togglePin();
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace pilo
