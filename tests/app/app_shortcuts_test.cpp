// What the application controller shows of the shortcuts: the shortcut labels of the window's
// buttons.
#include "app/app_delegate.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "common/event_loop.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "fakes/fake_platform.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pilo {
namespace {

class AppShortcutsTest : public ::testing::Test {
  protected:
    AppShortcutsTest() : defaults(temp.path() + "/defaults.ini") {}

    // The launch from the window on: window, screenshot hot key, service client and its connect.
    void launch(const QString& serverUrl = QStringLiteral("https://127.0.0.1:1/")) {
        bundle = std::make_unique<test::TestBundle>(serverUrl);
        AppEnvironment environment;
        environment.bundlePath = bundle->path();
        environment.supportFolder = temp.path() + "/support";
        environment.transport = transport.function();
        app =
            std::make_unique<AppDelegate>(QStringList{}, defaults, platform.services, environment);
        app->buildMenu();
        app->buildWindow();
        app->registerScreenshotHotKey();
        app->startServiceClient();
    }

    QTemporaryDir temp;
    UserDefaults defaults;
    test::FakePlatform platform{temp.path() + "/trash"};
    test::ScriptedTransport transport;
    std::unique_ptr<test::TestBundle> bundle;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(AppShortcutsTest, TheButtonsShowTheirShortcutsInThisDesktopsWords) {
    launch();
    TranslationWindow& window = *app->window();
    EXPECT_EQ(window.zovizadudButton->toolTip(), QStringLiteral("翻译（Enter）"));
    EXPECT_EQ(window.screenshotButton->toolTip(), QStringLiteral("截屏翻译（Super+T）"));
    EXPECT_EQ(window.settingsButton->toolTip(), QStringLiteral("翻译设置（Ctrl+,）"));

    app->shortcuts().setZovizadudShortcutValue(EditorShortcut::commandEnter);
    EXPECT_EQ(window.zovizadudButton->toolTip(), QStringLiteral("翻译（Ctrl+Enter）"));
    EXPECT_EQ(app->statusText(), QStringLiteral("翻译快捷键：Ctrl+Enter"));
}

}  // namespace
}  // namespace pilo
