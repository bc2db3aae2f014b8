// The settings in the application: the settings button and menu item open the panel, the close
// button asks, folds or quits, restoring the defaults shows the translation as it came, and a
// downloaded update shows its button.
#include "app/app_delegate.h"
#include "app/editor.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "common/window_checks.h"
#include "fakes/fake_platform.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folded_panel.h"
#include "preferences/settings_menu.h"
#include "preferences/settings_panel.h"
#include "preferences/shortcut_recorder_field.h"
#include "preferences/user_defaults.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace pilo {
namespace {

class AppSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        AppEnvironment environment;
        environment.bundlePath = bundle.path();
        environment.supportFolder = temp.path() + "/support";
        environment.transport = transport.function();
        app =
            std::make_unique<AppDelegate>(QStringList{}, defaults, platform.services, environment);
        app->buildMenu();
        app->buildWindow();
        app->registerScreenshotHotKey();
        app->startServiceClient();
        ASSERT_TRUE(test::waitUntil(
            [&] { return app->statusText() == QString::fromUtf8("输入中文，表达简单一点。"); }));
    }

    TranslationWindow& window() { return *app->window(); }
    // The window menu's "关闭", which acts like the close button.
    void closeButton() {
        for (QAction* menu : window().menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == QStringLiteral("关闭")) return item->trigger();
            }
        }
        ADD_FAILURE() << "no close item";
    }

    QMessageBox* closePrompt() {
        QMessageBox* found = nullptr;
        test::waitUntil([&] {
            for (QMessageBox* box : window().findChildren<QMessageBox*>()) {
                if (box->isVisible()) found = box;
            }
            return found != nullptr;
        });
        return found;
    }

    QPushButton* button(QMessageBox* box, const char* text) {
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == QString::fromUtf8(text))
                return qobject_cast<QPushButton*>(candidate);
        }
        return nullptr;
    }

    test::TestBundle bundle{QStringLiteral("https://127.0.0.1:1/")};
    QTemporaryDir temp;
    UserDefaults defaults{temp.path() + "/defaults.ini"};
    test::FakePlatform platform{temp.path() + "/trash"};
    test::ScriptedTransport transport;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(AppSettings, TheSettingsButtonAndTheMenuItemOpenThePanelCentred) {
    EXPECT_EQ(app->settingsPanel(), nullptr) << "built on first use";
    QTest::mouseClick(window().settingsButton, Qt::LeftButton);
    ASSERT_NE(app->settingsPanel(), nullptr);
    EXPECT_TRUE(app->settingsPanelVisible());
    EXPECT_EQ(window().settingsButton->menu(), app->settingsMenu());
    SettingsPanel* panel = app->settingsPanel();
    // The fake screen is 1920 × 1080 with 25 points of bar at the top.
    EXPECT_NEAR(panel->frameGeometry().center().x(), 960, 2);
    EXPECT_NEAR(panel->frameGeometry().center().y(), 25 + 1055 / 2, 2);
    QTest::mouseClick(panel->doneButton, Qt::LeftButton);
    EXPECT_FALSE(app->settingsPanelVisible());

    QAction* item = nullptr;
    for (QAction* candidate : window().menuBar()->actions().front()->menu()->actions()) {
        if (candidate->text() == QStringLiteral("设置…")) item = candidate;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(app->settingsPanelVisible());
    EXPECT_EQ(app->settingsPanel(), panel) << "kept";
}

// The window's message boxes show their whole title beside the title bar's buttons and every
// text uncut, and offer neither minimise nor maximise.
TEST_F(AppSettings, TheAboutBoxAndTheClosePromptShowTheirWholeTitle) {
    const std::vector<std::pair<const char*, std::function<void()>>> boxes{
        {"关于墨舟",
         [&] {
             for (QAction* item : window().menuBar()->actions().front()->menu()->actions()) {
                 if (item->text() == QStringLiteral("关于墨舟")) item->trigger();
             }
         }},
        {"墨舟", [&] { closeButton(); }},
    };
    for (const auto& [title, open] : boxes) {
        open();
        QMessageBox* box = closePrompt();
        ASSERT_NE(box, nullptr) << title;
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(title));
        test::expectWholeTitleAndTexts(*box);
        test::expectNoMinimiseOrMaximise(*box);
        box->reject();
        ASSERT_TRUE(test::waitUntil([&] {
            const auto shown = window().findChildren<QMessageBox*>();
            return std::none_of(shown.begin(), shown.end(),
                                [](const QMessageBox* other) { return other->isVisible(); });
        })) << title;
    }
}

TEST_F(AppSettings, TheCloseButtonAsksAndARememberedFoldNeedsNoQuestionNextTime) {
    closeButton();
    EXPECT_TRUE(window().isVisible()) << "the window never closes by its button";
    QMessageBox* prompt = closePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(app->closePromptVisible());
    EXPECT_EQ(prompt->text(), QStringLiteral("关闭墨舟后要怎么做？"));
    EXPECT_EQ(prompt->informativeText(),
              QStringLiteral("收起后，可点击侧边条或小图标继续使用。退出软件将结束运行。"));
    ASSERT_NE(prompt->checkBox(), nullptr);
    EXPECT_EQ(prompt->checkBox()->text(), QStringLiteral("不再提示，记住本次选择"));
    ASSERT_NE(button(prompt, "退出软件"), nullptr);
    ASSERT_NE(button(prompt, "取消"), nullptr);

    // Cancelled with the box ticked: nothing happens and nothing is stored.
    prompt->checkBox()->setChecked(true);
    QTest::mouseClick(button(prompt, "取消"), Qt::LeftButton);
    EXPECT_FALSE(app->closePromptVisible());
    EXPECT_FALSE(defaults.contains(defaultsKeys::kCloseBehavior));
    EXPECT_FALSE(app->autoCollapse()->isFolded());

    closeButton();
    prompt = closePrompt();
    ASSERT_NE(prompt, nullptr);
    prompt->checkBox()->setChecked(true);
    QTest::mouseClick(button(prompt, "收起到后台"), Qt::LeftButton);
    EXPECT_EQ(defaults.string(defaultsKeys::kCloseBehavior), QStringLiteral("background"));
    EXPECT_TRUE(app->autoCollapse()->isFolded());
    EXPECT_FALSE(window().isVisible());

    app->expandWindow();
    closeButton();
    EXPECT_TRUE(app->autoCollapse()->isFolded()) << "folded at once";
    EXPECT_FALSE(app->closePromptVisible());
}

TEST_F(AppSettings, QuittingClosesTheWindowWithoutAsking) {
    EXPECT_FALSE(app->closingMainWindow());
    // What quitting does to every window: a close that does not come from the close button.
    EXPECT_TRUE(window().close());
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(app->closePromptVisible());
    EXPECT_TRUE(app->closingMainWindow()) << "the application ends with its last window";
}

TEST_F(AppSettings, RestoringTheDefaultsShowsTheTranslationAsTheServiceReturnedIt) {
    transport.answer = [](const QJsonObject&) {
        return QJsonObject{{"translation", "hello world"}};
    };
    app->settings().setCapitalization(QStringLiteral("upperFirst"));
    window().input->setPlainText(QStringLiteral("你好世界"));
    app->performTranslation();
    ASSERT_TRUE(test::waitUntil([&] { return window().output->toPlainText() == "Hello world"; }));
    app->settings().resetSettings();
    EXPECT_EQ(window().output->toPlainText(), QStringLiteral("hello world"));
    EXPECT_EQ(app->capitalization(), CapitalizationStyle::unchanged);
    EXPECT_EQ(app->statusText(), QStringLiteral("已恢复默认设置"));
}

// Escape closes the settings panel, unless it ends the recording of a shortcut.
TEST_F(AppSettings, EscapeClosesThePanelUnlessItEndsARecording) {
    app->showSettings();
    SettingsPanel* panel = app->settingsPanel();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->screenshotShortcutField->startRecording();
    QTest::keyClick(panel->screenshotShortcutField, Qt::Key_Escape);
    EXPECT_TRUE(app->settingsPanelVisible()) << "the first Escape ends the recording only";
    EXPECT_FALSE(panel->screenshotShortcutField->isRecording());
    QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel, Qt::Key_Escape);
    EXPECT_FALSE(app->settingsPanelVisible());
}

// The close prompt shows the application's icon, like every other dialog, not the stock "?".
TEST_F(AppSettings, TheClosePromptShowsTheApplicationsIcon) {
    QImage appIcon(64, 64, QImage::Format_ARGB32);
    appIcon.fill(QColor(48, 102, 82));
    ASSERT_TRUE(appIcon.save(bundle.path() + "/Contents/Resources/AppIcon.png"));
    closeButton();
    QMessageBox* prompt = closePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_NE(prompt->icon(), QMessageBox::Question);
    EXPECT_FALSE(prompt->iconPixmap().isNull());
    EXPECT_EQ(prompt->iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32).pixel(32, 32),
              appIcon.pixel(32, 32));
    prompt->reject();
}

// "隐藏墨舟" (Ctrl+H) folds the window into its handle: a Linux desktop has no dock to bring a
// hidden application back from, the handle is the way back, one click away.
TEST_F(AppSettings, HidingFoldsIntoTheHandleSoThereIsAWayBack) {
    QAction* hide = nullptr;
    for (QAction* candidate : window().menuBar()->actions().front()->menu()->actions()) {
        if (candidate->text() == QStringLiteral("隐藏墨舟")) hide = candidate;
    }
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    ASSERT_TRUE(window().isVisible());
    ASSERT_FALSE(app->foldedPanel()->isVisible());
    hide->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return app->autoCollapse()->isFolded() && app->foldedPanel()->isVisible() &&
               !window().isVisible();
    }));
    app->expandWindow();
    EXPECT_TRUE(test::waitUntil([&] { return window().isVisible(); }));
    EXPECT_FALSE(app->autoCollapse()->isFolded());
}

// With two screens the panel opens centred on the one the window is on, not on the primary.
TEST_F(AppSettings, ThePanelOpensOnTheWindowsScreen) {
    // A second screen to the right of the primary, without a bar.
    platform.screens.descriptions.push_back(
        {Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), 1, QStringLiteral("second")});
    const auto centreOfPanel = [&] {
        app->showSettings();
        const QPoint centre = app->settingsPanel()->frameGeometry().center();
        app->settingsPanel()->hide();
        return centre;
    };
    const struct {
        const char* name;
        QPoint windowAt;  // native, top-left
        QPoint centre;
    } cases[] = {
        {"primary", {100, 100}, {960, 25 + 1055 / 2}},
        {"second", {1920 + 200, 300}, {1920 + 640, 56 + 512}},
    };
    for (const auto& c : cases) {
        window().move(c.windowAt);
        const QPoint centre = centreOfPanel();
        EXPECT_NEAR(centre.x(), c.centre.x(), 2) << c.name;
        EXPECT_NEAR(centre.y(), c.centre.y(), 2) << c.name;
    }
}

// "检查更新" is pressed in the settings panel: its outcome shows there, under the buttons, as
// well as in the status line.
TEST_F(AppSettings, CheckingForUpdatesAnswersInThePanel) {
    app->startUpdater();
    app->showSettings();
    SettingsPanel* panel = app->settingsPanel();
    ASSERT_NE(panel, nullptr);
    const auto message = [&] {
        auto* label = panel->findChild<QLabel*>("updateMessage");
        return label != nullptr && label->isVisible() ? label->text() : QString();
    };
    EXPECT_TRUE(message().isEmpty());
    panel->updateButton->click();
    // The bundle's service does not answer: the check fails.
    ASSERT_TRUE(test::waitUntil([&] { return !message().isEmpty(); }));
    EXPECT_EQ(message(), app->statusText());
    EXPECT_TRUE(app->statusIsError());
    EXPECT_EQ(panel->findChild<QLabel*>("updateMessage")->textFormat(), Qt::PlainText);
}

// A downloaded update shows its button, which wiggles at the start of every four seconds unless
// the user prefers less motion; switching that on stops the wiggle at once, in place.
TEST_F(AppSettings, TheUpdateButtonWigglesUnlessTheUserPrefersLessMotion) {
    QToolButton* button = window().updateDownloadButton;
    const auto wiggling = [button] {
        const auto animations = button->findChildren<QVariantAnimation*>();
        return std::any_of(animations.begin(), animations.end(), [](QVariantAnimation* a) {
            return a->state() == QAbstractAnimation::Running;
        });
    };
    EXPECT_FALSE(button->isVisible());
    app->setUpdateState(UpdateState::ready, QStringLiteral("1.0.1"));
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("v1.0.1 已下载，点击更新并重启"));
    const int rest = button->x();
    EXPECT_TRUE(test::waitUntil([&] { return button->x() != rest; }, 5000)) << "it moves";

    platform.desktop.reduceMotionOn = true;
    EXPECT_TRUE(test::waitUntil([&] { return !wiggling() && button->x() == rest; }, 5000));

    // Shown again with less motion preferred: it stays still through a whole wiggle's time.
    app->setUpdateState(UpdateState::idle, std::nullopt);
    EXPECT_FALSE(button->isVisible());
    app->setUpdateState(UpdateState::ready, QStringLiteral("1.0.1"));
    ASSERT_TRUE(button->isVisible());
    EXPECT_FALSE(wiggling());
    bool moved = false;
    QDeadlineTimer still(600);
    while (!still.hasExpired()) {
        moved = moved || button->x() != rest;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace pilo
