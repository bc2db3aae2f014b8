// Screenshot translation as the application starts it: from its hot key and its window's button,
// through the real selection panels and overlay, to the service client and back.
#include "app/editor.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "platform/hot_key_service.h"
#include "platform/key_codes.h"
#include "screenshot/screenshot_flow.h"
#include "screenshot/screenshot_translation_overlay.h"
#include "support/app_harness.h"

#include <QJsonArray>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// Super+T, the default screenshot shortcut, as the hot-key service sees it.
constexpr std::uint16_t kKeyT = 17;

// The fake service prefixes every request line with "T:", so the overlay's text shows which
// recognised lines were sent. The app is built in this order: menu, window, hot key, then service
// client.
class AppScreenshotTest : public ::testing::Test, protected test::AppHarness {
  protected:
    AppScreenshotTest() {
        // The reply's lines mirror the request's lines one for one.
        transport.answer = [](const QJsonObject& body) {
            QJsonArray lines;
            for (const QJsonValue& line : body.value("lines").toArray()) {
                lines.append("T:" + line.toString());
            }
            return QJsonObject{{"translation", "T"}, {"lines", lines}};
        };
        createApp();
        app->buildMenu();
        app->buildWindow();
        app->registerScreenshotHotKey();
        app->startServiceClient();
        // These two recognised lines, in this order, make the overlay text "T:你好\nT:hello".
        platform.textRecognizer.lines = {{"你好", Rect(0.1, 0.5, 0.8, 0.4)},
                                         {"hello", Rect(0.1, 0.05, 0.8, 0.4)}};
    }

    // The app goes first, then the loop is spun so the deletions it queued actually run.
    ~AppScreenshotTest() override {
        app.reset();
        // Panels of the run go once the event loop is back.
        test::spinFor(20);
    }
};

TEST_F(AppScreenshotTest, HotKeyStartsARunAndEscapeBringsTheWindowBack) {
    ASSERT_TRUE(app->window()->isVisible());
    // Pressing Escape reports true only while a run has it registered. The final press returns
    // false because ending the run unregisters it.
    ASSERT_TRUE(platform.hotKeys.press(kKeyT, HotKeyService::kControlKey));
    EXPECT_TRUE(app->screenshotInProgress());
    EXPECT_FALSE(app->window()->isVisible());
    ASSERT_TRUE(platform.hotKeys.press(kKeyCodeEscape, 0));
    EXPECT_FALSE(app->screenshotInProgress());
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_FALSE(platform.hotKeys.press(kKeyCodeEscape, 0)) << "Escape is released";
}

// An open settings panel goes away for the run and comes back with the window after it.
TEST_F(AppScreenshotTest, AnOpenSettingsPanelComesBackAfterTheRun) {
    app->showSettings();
    ASSERT_TRUE(app->settingsPanelVisible());
    // Starting the run hides the open settings panel. Escape brings it back with the window.
    app->beginScreenshotTranslation();
    EXPECT_FALSE(app->settingsPanelVisible()) << "out of the way of the capture";
    ASSERT_TRUE(platform.hotKeys.press(kKeyCodeEscape, 0));
    EXPECT_FALSE(app->screenshotInProgress());
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_TRUE(app->settingsPanelVisible());
}

TEST_F(AppScreenshotTest, TheWindowsButtonStartsARun) {
    app->window()->screenshotButton->click();
    EXPECT_TRUE(app->screenshotInProgress());
    EXPECT_FALSE(app->window()->isVisible());
    // A second start while preparing only says to wait, in the hidden window's status line.
    app->window()->screenshotButton->click();
    EXPECT_EQ(app->statusText(), QStringLiteral("请等待当前操作完成。"));
    EXPECT_TRUE(app->statusIsError());
}

TEST_F(AppScreenshotTest, ADisplayChangeEndsTheRun) {
    app->beginScreenshotTranslation();
    // Advancing the fake clock past the capture delay lets the capture start. The wait then lasts
    // until the selection session exists.
    platform.clock.advance(ScreenshotFlow::kCaptureDelay);
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().selectionSession() != nullptr; }));
    app->screensDidChange();  // the same displays: nothing happens
    EXPECT_TRUE(app->screenshotInProgress());
    // A new display makes the screen list differ, which cancels the selection and brings the
    // window back.
    platform.screens.descriptions.push_back(
        {Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), 1, QStringLiteral("side")});
    app->screensDidChange();
    EXPECT_FALSE(app->screenshotInProgress());
    EXPECT_EQ(app->screenshot().selectionSession(), nullptr);
    EXPECT_TRUE(app->window()->isVisible());
}

TEST_F(AppScreenshotTest, ARunningTextTranslationRefusesTheScreenshot) {
    // The held call keeps the text translation pending, so the app stays busy. It is released at
    // the end so nothing stays pending after the test.
    transport.holdNextCall();
    app->window()->input->setPlainText(QStringLiteral("你好"));
    app->performTranslation();
    ASSERT_TRUE(app->busy());
    app->beginScreenshotTranslation();
    EXPECT_FALSE(app->screenshotInProgress());
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_EQ(app->statusText(), QStringLiteral("请等待当前操作完成。"));
    transport.release();
}

TEST_F(AppScreenshotTest, ASelectedRegionIsTranslatedOnTheOverlayAndClosingRestoresTheWindow) {
    const int before = transport.calls();
    app->beginScreenshotTranslation();
    platform.clock.advance(ScreenshotFlow::kCaptureDelay);
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().selectionSession() != nullptr; }));
    // Finishing the selection starts recognition and one service call carrying both lines.
    app->screenshot().selectionSession()->finish(Rect(100, 100, 400, 100));
    auto* overlay = dynamic_cast<ScreenshotTranslationOverlay*>(app->screenshot().overlay());
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !overlay->translation().isEmpty(); }));
    EXPECT_EQ(transport.calls(), before + 1);
    EXPECT_EQ(transport.lastBody().value("lines").toArray().size(), 2);
    EXPECT_EQ(overlay->translation(), QStringLiteral("T:你好\nT:hello"));
    EXPECT_EQ(overlay->heading()->text(), QStringLiteral("翻译完成"));
    // The run counts as finished as soon as the overlay has its result. The window stays hidden
    // until the overlay's close button is pressed.
    EXPECT_FALSE(app->screenshotInProgress());
    EXPECT_FALSE(app->window()->isVisible()) << "hidden while the overlay is up";
    overlay->closeButton()->click();
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_EQ(app->screenshot().overlay(), nullptr);
}

}  // namespace
}  // namespace pilo
