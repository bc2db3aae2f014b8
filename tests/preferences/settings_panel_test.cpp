// The settings panel and the settings menu: their rows and items, and that both always show the
// settings in force, whichever of them (or the controller) changed it.
#include "preferences/settings_panel.h"
#include "preferences/preferences_texts.h"

#include "common/event_loop.h"
#include "common/window_checks.h"
#include "fakes/fake_hot_key_service.h"
#include "fakes/fake_login_items.h"
#include "preferences/settings_controller.h"
#include "preferences/settings_menu.h"
#include "preferences/shortcut_recorder_field.h"
#include "preferences/shortcuts_controller.h"
#include "preferences/user_defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Keeps only the last status text and the pending cache completion. Every close callback is a
// no-op and closeIgnored is always false, so only the panel and menu wiring is exercised.
struct QuietHost : ShortcutsHost, SettingsHost {
    QString status;
    void setStatus(const QString& text, bool) override { status = text; }
    void shortcutsDidChange() override {}
    void beginScreenshotTranslation() override {}
    void capitalizationDidChange(CapitalizationStyle) override {}
    void autoFoldDidChange(bool) override {}
    bool clearTranslationCache(std::function<void(Result<void>)> completion) override {
        pending = std::move(completion);
        return true;
    }
    bool closeIgnored() const override { return false; }
    void showClosePrompt(std::function<void(CloseBehavior, bool)>) override {}
    void terminate() override {}
    void foldToBackground() override {}
    void mainWindowWillClose() override {}
    std::function<void(Result<void>)> pending;
};

// findChildren searches all descendants, so every label and button text is collected regardless of
// how the layout nests them.
QStringList texts(const QWidget& panel) {
    QStringList found;
    for (const QObject* child : panel.findChildren<QObject*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(child)) found << label->text();
        // QAbstractButton covers push buttons and check boxes alike.
        if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            found << button->text();
    }
    return found;
}

// Lists top-level actions only, with separators shown as a dash; a submenu appears as its parent
// action's text, not as its items.
QStringList titles(const QMenu& menu) {
    QStringList found;
    for (const QAction* item : menu.actions()) {
        found << (item->isSeparator() ? QStringLiteral("—") : item->text());
    }
    return found;
}

// Members are built in declaration order: the defaults, then the seed, then the fakes, the host,
// both controllers, the panel and the menu. The constructor body registers the screenshot hot key
// only after all of them exist.
class SettingsPanelTest : public ::testing::Test {
  protected:
    SettingsPanelTest() { shortcuts.registerScreenshotHotKey(); }

    // Stored before the controllers read them.
    bool seed() {
        defaults.setString(defaultsKeys::kCloseBehavior, QStringLiteral("quit"));
        defaults.setString(defaultsKeys::kCapitalization, QStringLiteral("lowerFirst"));
        return true;
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    // Exists only to run seed() at this point, after defaults and before the controllers read
    // them.
    bool seeded = seed();
    test::FakeHotKeyService hotKeys;
    test::FakeLoginItems loginItems;
    QuietHost host;
    ShortcutsController shortcuts{defaults, hotKeys, host};
    SettingsController settings{defaults, loginItems, shortcuts, host};
    // The version string given here is what the panel shows in its version label.
    SettingsPanel panel{settings, shortcuts, QStringLiteral("1.2.3"), SettingsLook{}};
    SettingsMenu menu{settings, shortcuts, [] {}};
};

// Only idle, ready and error leave the button enabled; checking keeps the idle title but disables
// it.
TEST_F(SettingsPanelTest, UpdateButtonFollowsTheUpdaterState) {
    const std::vector<std::tuple<UpdateState, QString, bool>> cases{
        {UpdateState::idle, "检查更新", true},
        {UpdateState::checking, "检查更新", false},
        {UpdateState::downloading, "后台下载中…", false},
        {UpdateState::preparing, "后台准备中…", false},
        {UpdateState::ready, "更新并重启", true},
        {UpdateState::installing, "正在更新…", false},
        {UpdateState::error, "检查更新", true},
    };
    for (const auto& [state, title, enabled] : cases) {
        panel.setUpdateState(state);
        // The state's name in the failure message tells which case failed.
        EXPECT_EQ(panel.updateButton->text(), title) << updateStateName(state).toStdString();
        EXPECT_EQ(panel.updateButton->isEnabled(), enabled) << updateStateName(state).toStdString();
    }
}

// As tall as what it shows, with or without the update message: no empty band under the last
// row, at its width, and neither minimise nor maximise.
TEST_F(SettingsPanelTest, ThePanelFitsItsContent) {
    panel.show();
    // Showing a window is asynchronous, so the test waits for it before measuring.
    ASSERT_TRUE(test::waitUntil([&] { return panel.isVisible(); }));
    test::expectNoMinimiseOrMaximise(panel);
    EXPECT_EQ(panel.width(), SettingsPanel::kContentWidth);
    test::expectNoEmptyBandAtTheBottom(panel);

    // Baseline height; the long message wraps at the fixed width, so the panel must grow taller
    // while its width stays the same.
    const int withoutMessage = panel.height();
    panel.setUpdateMessage(
        QStringLiteral("暂时无法检查更新，请稍后重试。连接中断或超时，请检查网络后重试。"
                       "服务暂时不可用，请稍后重试。"),
        true);
    ASSERT_TRUE(test::waitUntil([&] { return panel.height() > withoutMessage; }));
    EXPECT_EQ(panel.width(), SettingsPanel::kContentWidth);
    test::expectNoEmptyBandAtTheBottom(panel);

    // Clearing the message must bring the panel back to exactly its earlier height.
    panel.setUpdateMessage(QString(), false);
    EXPECT_TRUE(test::waitUntil([&] { return panel.height() == withoutMessage; }));
}

// The controllers read the seeded "quit" and "lowerFirst", so the popups show those. The shortcuts
// show their defaults, auto fold is on, and launch at login is off because no first-run default is
// applied here. The listed controls share a fixed width.
TEST_F(SettingsPanelTest, EveryRowShowsTheSettingInForceInThisDesktopsWords) {
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("设置"));
    // As tall as its rows (ThePanelFitsItsContent).
    EXPECT_EQ(panel.width(), 470);
    // With WA_QuitOnClose off, closing the panel does not end the application, even when it is the
    // last visible window.
    EXPECT_FALSE(panel.testAttribute(Qt::WA_QuitOnClose)) << "closing it never quits";
    const QStringList shown = texts(panel);
    for (const char* text :
         {"英文首字母", "翻译快捷键", "换行快捷键", "截图翻译快捷键",
          "点击快捷键按钮后按组合键，Esc 取消。截图快捷键全局生效。", "墨舟 v1.2.3", "自动折叠",
          "登录时启动墨舟", "关闭窗口时", "清除缓存", "恢复默认", "检查更新", "完成"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(panel.zovizadudShortcutField->text(), QStringLiteral("Enter"));
    EXPECT_EQ(panel.newlineShortcutField->text(), QStringLiteral("Ctrl+Enter"));
    EXPECT_EQ(panel.screenshotShortcutField->text(), QStringLiteral("Super+T"));
    EXPECT_EQ(panel.closeBehaviorPopup->currentText(), QStringLiteral("退出软件"));
    EXPECT_EQ(panel.capitalizationPopup->currentText(), QStringLiteral("首字母小写"));
    EXPECT_TRUE(panel.autoFoldButton->isChecked());
    EXPECT_FALSE(panel.launchAtLoginButton->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{
             panel.capitalizationPopup, panel.zovizadudShortcutField, panel.newlineShortcutField,
             panel.screenshotShortcutField}) {
        EXPECT_EQ(control->width(), 180);
    }
}

// The menu's top-level items must appear in this order. checked collects checked top-level items;
// only the capitalization item is checked, since launch at login starts off.
TEST_F(SettingsPanelTest, TheMenuHasItsItemsInOrderAndAgreesWithThePanel) {
    EXPECT_EQ(titles(menu),
              (QStringList{"首字母保持原样", "首字母大写", "首字母小写", "—", "官网", "翻译快捷键",
                           "换行快捷键", "—", "登录时启动", "—", "恢复默认"}));
    const auto checked = [this] {
        QStringList found;
        for (const QAction* item : menu.actions()) {
            if (item->isChecked()) found << item->text();
        }
        return found;
    };
    EXPECT_EQ(checked(), QStringList{"首字母小写"});
    // Index 5 relies on the item order asserted just above.
    QMenu* translate = menu.actions()[5]->menu();
    ASSERT_NE(translate, nullptr);
    EXPECT_EQ(titles(*translate), (QStringList{"Enter", "Ctrl+Enter", "Shift+Enter"}));
    EXPECT_TRUE(translate->actions()[0]->isChecked());

    // The panel's popup changes it: the menu follows.
    panel.show();
    panel.capitalizationPopup->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal a user's choice would send is emitted
    // by hand.
    emit panel.capitalizationPopup->activated(1);
    EXPECT_EQ(checked(), QStringList{"首字母大写"});
    // The menu changes it: the panel follows.
    menu.actions()[0]->trigger();
    EXPECT_EQ(panel.capitalizationPopup->currentIndex(), 0);
    EXPECT_EQ(checked(), QStringList{"首字母保持原样"});
    // The translate shortcut from the menu moves the newline shortcut aside, on both.
    translate->actions()[1]->trigger();
    emit menu.aboutToShow();
    EXPECT_TRUE(translate->actions()[1]->isChecked());
    EXPECT_EQ(panel.zovizadudShortcutField->text(), QStringLiteral("Ctrl+Enter"));
    EXPECT_EQ(panel.newlineShortcutField->text(), QStringLiteral("Enter"));
}

TEST_F(SettingsPanelTest, TheLaunchAtLoginCheckboxAndMenuItemShowTheRealState) {
    panel.show();
    QTest::mouseClick(panel.launchAtLoginButton, Qt::LeftButton, {},
                      QPoint(8, panel.launchAtLoginButton->height() / 2));
    EXPECT_EQ(loginItems.registrations, 1);
    EXPECT_TRUE(panel.launchAtLoginButton->isChecked());
    EXPECT_TRUE(menu.launchAtLoginItem()->isChecked());

    // Waiting for approval: the checkbox goes back off.
    loginItems.current = LoginItems::Status::notRegistered;
    loginItems.afterRegister = LoginItems::Status::requiresApproval;
    settings.toggleLaunchAtLogin(false);
    menu.launchAtLoginItem()->trigger();
    EXPECT_EQ(loginItems.registrations, 2);
    EXPECT_FALSE(panel.launchAtLoginButton->isChecked());
    EXPECT_FALSE(menu.launchAtLoginItem()->isChecked());
    EXPECT_EQ(host.status, QStringLiteral("请在系统设置中允许墨舟登录时启动。"));
}

TEST_F(SettingsPanelTest, ClearingTheCacheWaitsForItsOutcome) {
    panel.show();
    QTest::mouseClick(panel.clearTranslationCacheButton, Qt::LeftButton);
    // The button stays disabled until the pending completion runs.
    EXPECT_FALSE(panel.clearTranslationCacheButton->isEnabled());
    host.pending(Result<void>());
    EXPECT_TRUE(panel.clearTranslationCacheButton->isEnabled());
    EXPECT_EQ(panel.translationCacheStatus->text(), QStringLiteral("本地译文已清除。"));
}

TEST_F(SettingsPanelTest, RestoreDefaultsAndTheCloseBehaviourPopup) {
    panel.show();
    // Index 1 stores "background". The reset then brings the close popup back to its ask entry,
    // the capitalization back to unchanged from the seeded lowerFirst, and launch at login back to
    // on.
    panel.closeBehaviorPopup->setCurrentIndex(1);
    emit panel.closeBehaviorPopup->activated(1);
    EXPECT_EQ(defaults.string(defaultsKeys::kCloseBehavior), QStringLiteral("background"));
    QTest::mouseClick(panel.resetButton, Qt::LeftButton);
    EXPECT_EQ(panel.closeBehaviorPopup->currentText(), QStringLiteral("每次询问"));
    EXPECT_EQ(panel.capitalizationPopup->currentText(), QStringLiteral("首字母保持原样"));
    EXPECT_TRUE(panel.launchAtLoginButton->isChecked());
    QTest::mouseClick(panel.doneButton, Qt::LeftButton);
    EXPECT_FALSE(panel.isVisible());
}

// The hint and the hot key message differ by display session. screenshotCommand quotes the
// executable path when it contains a space, and leaves it unquoted otherwise, even with non-ASCII
// characters and dots.
TEST(ShortcutsHint, OnWaylandItTellsHowToBindTheCommand) {
    EXPECT_EQ(preferences_texts::shortcutsHint(DisplaySession::x11),
              QStringLiteral("点击快捷键按钮后按组合键，Esc 取消。截图快捷键全局生效。"));
    const QString wayland = preferences_texts::shortcutsHint(DisplaySession::wayland);
    EXPECT_TRUE(wayland.contains(QStringLiteral("键盘快捷键"))) << wayland.toStdString();
    EXPECT_TRUE(wayland.contains(QStringLiteral("命令"))) << wayland.toStdString();

    EXPECT_EQ(preferences_texts::hotKeyUnavailable(DisplaySession::x11),
              QStringLiteral("截图翻译快捷键不可用，请在设置中更换。"));
    EXPECT_TRUE(preferences_texts::hotKeyUnavailable(DisplaySession::wayland)
                    .contains(QStringLiteral("绑定截图命令")));

    const std::vector<std::pair<QString, QString>> commands = {
        {QStringLiteral("/opt/墨舟.app/Contents/MacOS/zovizadud"),
         QStringLiteral("/opt/墨舟.app/Contents/MacOS/zovizadud --screenshot-translation")},
        {QStringLiteral("/home/a b/zovizadud"),
         QStringLiteral("\"/home/a b/zovizadud\" --screenshot-translation")},
    };
    for (const auto& [executable, command] : commands) {
        EXPECT_EQ(preferences_texts::screenshotCommand(executable), command);
    }
}

TEST_F(SettingsPanelTest, OnWaylandThePanelShowsTheCommandToBind) {
    // The fixture's panel, built without a session argument, has no command field at all.
    EXPECT_EQ(panel.screenshotCommandField, nullptr) << "not under X11";
    SettingsPanel wayland(settings, shortcuts, QStringLiteral("1.2.3"), SettingsLook{}, nullptr,
                          DisplaySession::wayland);
    EXPECT_TRUE(texts(wayland).contains(preferences_texts::shortcutsHint(DisplaySession::wayland)));
    ASSERT_NE(wayland.screenshotCommandField, nullptr);
    // On Wayland the field is read-only and holds the command for the running executable, so the
    // user can copy it but not edit it.
    EXPECT_TRUE(wayland.screenshotCommandField->isReadOnly());
    EXPECT_EQ(wayland.screenshotCommandField->text(),
              preferences_texts::screenshotCommand(QCoreApplication::applicationFilePath()));
}

}  // namespace
}  // namespace pilo
