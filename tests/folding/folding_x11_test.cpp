// Folding on a real desktop: an X server with a window manager, input through XTEST, the real
// clock. Every wait is for a condition, never for a time.
#include "app/app_delegate.h"
#include "app/editor.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "common/real_desktop_services.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "fakes/fake_platform.h"
#include "fakes/geometry_printing.h"
#include "folding/auto_collapse_controller.h"
#include "folding/fold_geometry.h"
#include "folding/fold_transition_panel.h"
#include "folding/folded_panel.h"
#include "folding/quick_translation_panel.h"
#include "support/x_test_desktop.h"
#include "folding/xsettings_data.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_desktop_input.h"
#include "preferences/user_defaults.h"
#include "support/x_test_keyboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

namespace pilo {
namespace {

// Only the xcb platform plugin talks to a real X server; under any other platform every test here
// skips.
bool onADesktop() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Integer centre of a native rectangle; odd widths and heights round down.
QPoint middleOf(const QRect& rect) {
    return {rect.x() + rect.width() / 2, rect.y() + rect.height() / 2};
}

class FoldingOnADesktop : public ::testing::Test {
  protected:
    FoldingOnADesktop() : bundle(QStringLiteral("https://127.0.0.1:1/")) {}

    // The pointer is parked before the application is built. Setup waits until the window is
    // active because folding depends on focus. visible is read once, from the first screen.
    void SetUp() override {
        if (!onADesktop()) GTEST_SKIP() << "no X server with a window manager";
        ASSERT_TRUE(pointer.isConnected());
        pointer.moveTo({960, 1000});
        AppEnvironment environment;
        environment.bundlePath = bundle.path();
        environment.supportFolder = temp.path() + "/support";
        environment.transport = transport.function();
        app = std::make_unique<AppDelegate>(QStringList{}, defaults, services, environment);
        app->buildWindow();
        app->startServiceClient();
        ASSERT_TRUE(test::waitUntil([&] { return app->window()->isActiveWindow(); }));
        visible = screens.screens().front().visibleFrame;
    }

    // Another application takes the focus, and the pointer rests on its window.
    void focusAnotherApplication() {
        // Clicks on the other window are retried up to 20 times, each waiting up to half a second
        // for this window to lose activation, in case one click does not move focus. The loop
        // gives up silently, and callers assert the result.
        pointer.showOtherWindow(QRect(100, 100, 400, 300));
        for (int attempt = 0; attempt < 20 && app->window()->isActiveWindow(); ++attempt) {
            pointer.click({300, 250});
            test::waitUntil([&] { return !app->window()->isActiveWindow(); }, 500);
        }
    }

    // A visible flag is not enough: the X server must also have exposed the panel's native window
    // before the handle counts as shown.
    bool handleShown() {
        FoldedPanel* panel = app->foldedPanel();
        return panel->isVisible() && panel->windowHandle() && panel->windowHandle()->isExposed();
    }

    // The quick panel is built on the first hover, so this returns null before then. The cast
    // assumes the concrete quick panel type.
    QuickTranslationPanel* quickPanel() {
        return static_cast<QuickTranslationPanel*>(app->quickTranslation()->panel());
    }

    QTemporaryDir temp;
    test::TestBundle bundle;
    UserDefaults defaults{temp.path() + "/defaults.ini"};
    // The desktop is real: time, screens, pointer, focus. Other services stay in the test.
    test::FakePlatform fakes{temp.path() + "/trash"};
    SystemClock clock;
    QtScreens screens;
    X11DesktopInput desktop{screens};
    PlatformServices services = test::realDesktopServices(fakes, clock, screens, desktop);
    test::ScriptedTransport transport;
    // Moves and clicks the real pointer, opens another window and claims or releases the
    // compositor for the tests.
    test::XTestDesktop pointer;
    std::unique_ptr<AppDelegate> app;
    Rect visible;
};

TEST_F(FoldingOnADesktop, FoldsWhenLeftAloneAndAClickOnTheHandleUnfoldsItBesideTheHandle) {
    focusAnotherApplication();
    ASSERT_FALSE(app->window()->isActiveWindow());
    // Auto-fold waits out an idle delay on the real clock; 15 seconds bounds that wait.
    ASSERT_TRUE(test::waitUntil([&] { return app->autoCollapse()->isFolded(); }, 15000));
    EXPECT_FALSE(app->window()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return handleShown(); }));

    // The window opened 64 from the right edge: the handle lies on that edge, and the panel
    // is exactly there on the X server.
    const Rect handle = app->foldedPanel()->frame();
    EXPECT_EQ(app->autoCollapse()->dockEdge(), DockEdge::right);
    EXPECT_EQ(handle.maxX(), visible.maxX());
    EXPECT_EQ(handle.size, (Size{26, 64}));
    // The handle is centred vertically on the window it replaced, within half a unit.
    EXPECT_LE(std::abs(handle.midY() - app->autoCollapse()->expandedFrame().midY()), 0.5);
    // geometry() is in native pixels, so the logical frame is converted before the comparison.
    EXPECT_EQ(app->foldedPanel()->geometry(), screens.toNative(handle));

    // A click unfolds it beside the handle, then the 收起 button folds it again and another
    // click unfolds it again, in the same place.
    for (int round = 0; round < 2; ++round) {
        // Round 0 unfolds the automatic fold. Round 1 first folds through the collapse button,
        // which must bring the handle back to the same frame.
        SCOPED_TRACE(round);
        if (round == 1) {
            QPushButton* collapse = app->window()->collapseButton;
            pointer.click(collapse->mapToGlobal(collapse->rect().center()));
            ASSERT_TRUE(test::waitUntil([&] { return handleShown(); }));
            EXPECT_EQ(app->foldedPanel()->frame(), handle) << "where it was left";
        }
        // The click goes through XTEST at the handle's native centre, so it travels the real X
        // event path.
        pointer.click(middleOf(screens.toNative(handle)));
        ASSERT_TRUE(test::waitUntil([&] {
            return !app->autoCollapse()->isFolded() && app->window()->isVisible() &&
                   app->window()->isActiveWindow();
        }));
        EXPECT_FALSE(app->foldedPanel()->isVisible());
        const Rect unfolded = app->autoCollapse()->expandedFrame();
        // The unfolded window keeps kUnfoldInset away from the right edge instead of touching it.
        EXPECT_EQ(unfolded.maxX(), visible.maxX() - kUnfoldInset);
        EXPECT_LE(std::abs(unfolded.midY() - handle.midY()), 0.5);
        // The window manager put the frame, title bar included, where it was asked to.
        const QRect asked = screens.toNative(unfolded);
        // The window manager places the window asynchronously, so this waits on the frame it
        // reports. If the two never match, the message prints both positions.
        EXPECT_TRUE(test::waitUntil([&] {
            return pointer.managedFrame(app->window()->winId()) == asked;
        })) << "asked "
            << rectString(unfolded).toStdString() << ", the frame is at "
            << pointer.managedFrame(app->window()->winId()).x() << ","
            << pointer.managedFrame(app->window()->winId()).y();
        // Unfolding also gives keyboard focus to the window's input field.
        EXPECT_EQ(QApplication::focusWidget(), app->window()->input);
    }
}

TEST_F(FoldingOnADesktop, HoveringTheHandleOpensTheQuickPanelWhichTranslatesWhatIsTyped) {
    // Folds at once, without waiting for the window to go idle.
    app->manuallyCollapse();
    ASSERT_TRUE(app->autoCollapse()->isFolded());
    ASSERT_TRUE(test::waitUntil([&] { return handleShown(); }));
    const Rect handle = app->foldedPanel()->frame();

    // Moving the pointer onto the handle is enough; there is no click.
    pointer.moveTo(middleOf(screens.toNative(handle)));
    ASSERT_TRUE(test::waitUntil([&] {
        return quickPanel() != nullptr && quickPanel()->isVisible() &&
               quickPanel()->windowHandle()->isExposed();
    }));
    // The expected frame comes from quickPanelFrame, given the handle and the visible frame, so
    // the test and the app share the placement rule.
    EXPECT_EQ(quickPanel()->frame(), quickPanelFrame(handle, visible));
    EXPECT_EQ(quickPanel()->frame().maxX(), handle.minX() - 8) << "opens towards the screen";
    ASSERT_TRUE(
        test::waitUntil([&] { return QApplication::focusWidget() == quickPanel()->quickInput(); }));

    test::XTestKeyboard keyboard;
    // Keys are typed as XTEST keysyms, so the text reaches the focused input as real key events.
    for (const xcb_keysym_t key : {'h', 'e', 'l', 'l', 'o'}) keyboard.click(key, {});
    keyboard.click(0xff0d, {});  // Return
    ASSERT_TRUE(test::waitUntil(
        [&] { return quickPanel()->quickOutput()->text() == QStringLiteral("T:hello"); }));
    EXPECT_EQ(transport.lastBody().value("text").toString(), QStringLiteral("hello"));

    // Leaving both the handle and the panel hides the quick panel but does not unfold the window.
    pointer.moveTo({200, 900});
    EXPECT_TRUE(test::waitUntil([&] { return !quickPanel()->isVisible(); }));
    EXPECT_TRUE(app->autoCollapse()->isFolded());
}

TEST_F(FoldingOnADesktop, AResizeWithTheButtonHeldIsLiveAndMinimisingIsSeen) {
    QWindow* window = app->window()->windowHandle();
    EXPECT_FALSE(desktop.isInLiveResize(window));
    EXPECT_TRUE(desktop.isActive(window));
    pointer.moveTo({960, 1000});
    // The button is held over the desktop while the window is resized from code; a resize with a
    // button down is what desktop input reports as live.
    pointer.press();
    const QSize larger = app->window()->size() + QSize(40, 0);
    app->window()->resize(larger);
    // Waits for the server to report the new size, not for a fixed time.
    ASSERT_TRUE(test::waitUntil([&] { return window->size() == larger; }));
    EXPECT_TRUE(desktop.isInLiveResize(window));
    pointer.release();
    // Releasing the button ends the live resize immediately, with no wait.
    EXPECT_FALSE(desktop.isInLiveResize(window));

    app->window()->showMinimized();
    // The desktop input reports the minimised state, and the window is still unfolded when that is
    // seen.
    EXPECT_TRUE(test::waitUntil([&] { return desktop.isMinimized(window); }));
    EXPECT_FALSE(app->autoCollapse()->isFolded());
}

// The picture that flies into the handle is the window itself: a window kept on top of it (a
// tooltip, another application's always-on-top window) does not fly along.
TEST_F(FoldingOnADesktop, TheFoldPictureLeavesOutWhatStandsOverTheWindow) {
    const QColor coverColour(255, 0, 255);
    // The cover is frameless, always on top and takes no focus, so it covers the window without
    // changing which window is active.
    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus);
    cover.setAttribute(Qt::WA_ShowWithoutActivating);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, coverColour);
    cover.setPalette(palette);
    const QRect window = app->window()->geometry();
    cover.setGeometry(QRect(window.center() - QPoint(80, 40), QSize(160, 80)));
    cover.show();
    // The screen shows the cover over the window: a picture taken from the screen would carry it.
    QScreen* screen = app->window()->screen();
    // Reads one screen pixel at the cover's centre until it shows the cover colour, which proves
    // the cover really stands above the window.
    ASSERT_TRUE(test::waitUntil([&] {
        const QPoint centre = cover.geometry().center();
        return screen->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0) ==
               coverColour;
    })) << "the cover is not on the screen";

    // A compositor is claimed only around the fold itself; the fold is then expected to be
    // animated with a picture.
    pointer.claimCompositor(true);
    app->manuallyCollapse();
    pointer.claimCompositor(false);
    ASSERT_TRUE(app->autoCollapse()->isFolded());
    FoldTransitionPanel* transition = app->transitionPanel();
    ASSERT_TRUE(transition->isPlaying()) << "the fold is animated";
    const QImage picture = transition->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    // The picture is in device pixels, so its size is the window size times the device pixel
    // ratio.
    EXPECT_EQ(picture.size(), window.size() * app->window()->devicePixelRatio());
    int coverPixels = 0;
    // Checks every pixel for an exact match with the cover colour; a single match fails the test.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == coverColour) ++coverPixels;
        }
    }
    EXPECT_EQ(coverPixels, 0);
    // Where the cover stood, the picture shows the window's own content.
    const QImage own = app->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The cover's centre, moved into the window's own coordinates.
    const QPoint inside = cover.geometry().center() - window.topLeft();
    EXPECT_EQ(picture.pixelColor(inside), own.pixelColor(inside));
}

TEST(DesktopInputOnADesktop, ReadsThePointerAndTheDesktopsSettingsFromTheServer) {
    if (!onADesktop()) GTEST_SKIP() << "no X server with a window manager";
    QtScreens screens;
    X11DesktopInput desktop(screens);
    test::XTestDesktop other;
    ASSERT_TRUE(other.isConnected());

    other.moveTo({123, 456});
    // Desktop coordinates flip y against native ones, so native y 456 becomes 1080 − 456 = 624;
    // the expectation assumes a screen 1080 high.
    EXPECT_EQ(desktop.pointer(), (PointerState{screens.fromNative(QPoint(123, 456)), false}));
    EXPECT_EQ(desktop.pointer().location, (Point{123, 1080 - 456}));
    other.press(3);
    EXPECT_TRUE(desktop.pointer().buttonsDown) << "held over no window of ours";
    other.release(3);
    EXPECT_FALSE(desktop.pointer().buttonsDown);

    // reduceMotion follows Gtk/EnableAnimations in the published settings: 0 turns it on and 1
    // turns it off. With no settings owner it is false.
    EXPECT_FALSE(desktop.reduceMotion()) << "no settings manager: animations stay";
    other.publishSettings(test::SettingsData(false)
                              .string("Net/ThemeName", "Adwaita")
                              .integer("Gtk/EnableAnimations", 0)
                              .data());
    EXPECT_TRUE(desktop.reduceMotion());
    other.publishSettings(test::SettingsData(true).integer("Gtk/EnableAnimations", 1).data());
    EXPECT_FALSE(desktop.reduceMotion());
    other.publishSettings(test::SettingsData(false).integer("Gtk/EnableAnimations", 0).data());
    // Withdrawing the settings after publishing 0 brings reduceMotion back to false, so the last
    // published value is not kept.
    other.withdrawSettings();
    EXPECT_FALSE(desktop.reduceMotion());

    // compositing follows whether a compositor is claimed, changing with each claim and release.
    EXPECT_FALSE(desktop.compositing());
    other.claimCompositor(true);
    EXPECT_TRUE(desktop.compositing());
    other.claimCompositor(false);
    EXPECT_FALSE(desktop.compositing());
}

}  // namespace
}  // namespace pilo
