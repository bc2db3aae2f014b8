// What the application controller shows of the shortcuts: the launch status when the screenshot
// hot key is held elsewhere, and the shortcut labels of the window's buttons.
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "common/event_loop.h"
#include "folding/quick_translation.h"
#include "folding/quick_translation_panel.h"
#include "platform/hot_key_service.h"
#include "platform/key_codes.h"
#include "support/app_harness.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// The status texts are compared verbatim, so any change to the application's wording has to be
// made here as well.
const QString kHotKeyUnavailable = QStringLiteral("截图翻译快捷键不可用，请在设置中更换。");
const QString kConnecting = QStringLiteral("正在连接…");
const QString kHint = QStringLiteral("输入中文，表达简单一点。");
const QString kServiceClientFailed = QStringLiteral("服务连接失败，请检查网络后重试。");

// Super+T, the default screenshot shortcut, as the hot-key service sees it.
const test::FakeHotKeyService::Combination kSuperT{17, HotKeyService::kControlKey};

// The fixture takes the platform fakes, the bundle, the app and createApp from the harness, and
// the tests use them as its own members.
class AppShortcutsTest : public ::testing::Test, protected test::AppHarness {
  protected:
    // The launch from the window on: window, screenshot hot key, service client and its connect.
    void launch(const QString& serverUrl = QStringLiteral("https://127.0.0.1:1/")) {
        // The bundle is replaced before createApp, so each launch builds the app against the
        // server URL it was given. The failure test passes an http URL in place of the default
        // https one.
        bundle = std::make_unique<test::TestBundle>(serverUrl);
        createApp();
        app->buildMenu();
        app->buildWindow();
        // The hot key is registered before the service client starts. As the first test shows, a
        // conflict is held back while the status still reads as connecting.
        app->registerScreenshotHotKey();
        app->startServiceClient();
    }
};

// Marking Super+T as taken in the fake hot-key service makes registration fail. The status stays
// at connecting until connecting ends, then turns to the hot-key error. The 100 ms spin checks
// that the hint arriving later does not overwrite that error.
TEST_F(AppShortcutsTest, AScreenshotHotKeyHeldElsewhereIsReportedOnceConnected) {
    platform.hotKeys.taken.push_back(kSuperT);
    launch();
    EXPECT_EQ(app->statusText(), kConnecting);
    ASSERT_TRUE(test::waitUntil([&] { return app->statusText() != kConnecting; }));
    EXPECT_EQ(app->statusText(), kHotKeyUnavailable);
    EXPECT_TRUE(app->statusIsError());
    test::spinFor(100);
    EXPECT_EQ(app->statusText(), kHotKeyUnavailable) << "not replaced by the hint";
}

// With no conflict, the status settles on the plain hint and is not flagged as an error.
TEST_F(AppShortcutsTest, AHotKeyThatWorksLeavesTheHint) {
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return app->statusText() != kConnecting; }));
    EXPECT_EQ(app->statusText(), kHint);
    EXPECT_FALSE(app->statusIsError());
}

// With an http URL the gateway stays null. The client failure is shown at once, with no wait, and
// it wins over the pending hot-key conflict.
TEST_F(AppShortcutsTest, AServiceClientFailureTakesPrecedence) {
    platform.hotKeys.taken.push_back(kSuperT);
    launch(QStringLiteral("http://insecure.example/"));
    EXPECT_EQ(app->gateway(), nullptr);
    EXPECT_EQ(app->statusText(), kServiceClientFailed);
    EXPECT_TRUE(app->statusIsError());
}

// Super+T is freed and the defaults restored while still connecting. The held-back hot-key failure
// is then dropped, so the hint shows once connecting ends.
TEST_F(AppShortcutsTest, AScreenshotShortcutChangedBeforeTheConnectionLeavesTheHint) {
    platform.hotKeys.taken.push_back(kSuperT);
    launch();
    platform.hotKeys.taken.clear();
    ASSERT_TRUE(app->shortcuts().restoreDefaultShortcuts());  // the hot key now holds Super+T
    ASSERT_TRUE(test::waitUntil([&] { return app->statusText() != kConnecting; }));
    EXPECT_EQ(app->statusText(), kHint);
}

// Each tool tip is the button's name followed by its shortcut label in full-width parentheses.
TEST_F(AppShortcutsTest, TheButtonsShowTheirShortcutsInThisDesktopsWords) {
    launch();
    TranslationWindow& window = *app->window();
    EXPECT_EQ(window.zovizadudButton->toolTip(), QStringLiteral("翻译（Enter）"));
    EXPECT_EQ(window.screenshotButton->toolTip(), QStringLiteral("截屏翻译（Super+T）"));
    EXPECT_EQ(window.settingsButton->toolTip(), QStringLiteral("翻译设置（Ctrl+,）"));

    // Switching the zovizadud shortcut to commandEnter relabels its button at once and also
    // reports the new shortcut in the status line.
    app->shortcuts().setZovizadudShortcutValue(EditorShortcut::commandEnter);
    EXPECT_EQ(window.zovizadudButton->toolTip(), QStringLiteral("翻译（Ctrl+Enter）"));
    EXPECT_EQ(app->statusText(), QStringLiteral("翻译快捷键：Ctrl+Enter"));
}

// The quick panel is built once and kept: its screenshot button follows a changed shortcut.
TEST_F(AppShortcutsTest, TheQuickPanelsScreenshotButtonFollowsTheShortcut) {
    launch();
    app->quickTranslation()->showQuickPanel();
    // The panel exists only once showQuickPanel has run. The pointer is used again after
    // hideQuickPanel, which relies on the panel being kept.
    auto* panel = dynamic_cast<QuickTranslationPanel*>(app->quickTranslation()->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->quickScreenshotButton()->toolTip(), QStringLiteral("截屏翻译（Super+T）"));
    app->quickTranslation()->hideQuickPanel();

    // The same key code 17 as the default, now with Ctrl and Shift, gives the label Ctrl+Shift+T.
    // The tool tips of both the window's button and the hidden panel's button must follow it.
    app->shortcuts().recordScreenshotShortcut(
        KeyPress{17, modifierFlags(Qt::ControlModifier | Qt::ShiftModifier)});
    ASSERT_EQ(app->screenshotShortcut().label(), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(app->window()->screenshotButton->toolTip(),
              QStringLiteral("截屏翻译（Ctrl+Shift+T）"));
    EXPECT_EQ(panel->quickScreenshotButton()->toolTip(),
              QStringLiteral("截屏翻译（Ctrl+Shift+T）"));
}

}  // namespace
}  // namespace pilo
