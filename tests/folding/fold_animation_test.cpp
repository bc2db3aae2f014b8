// The fold animation on a fake clock: when it plays, how it ends, and how everything that
// unfolds, hides or rearranges the window cuts it short without leaving a panel behind.
#include "folding/auto_collapse_controller.h"

#include "fakes/fake_platform.h"
#include "fakes/geometry_printing.h"
#include "folding/fold_flight.h"
#include "folding/folding_doubles.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh fixture. Members are built in declaration order, so dir comes before the
// two objects that keep files under its path. controller comes last because it holds references to
// platform.services, defaults, host, window, handle and quick; moving it up would hand it objects
// not yet built.
class FoldAnimation : public ::testing::Test {
  protected:
    FoldAnimation() {
        window.frameValue = Rect(1286, 461, 570, 158);
        platform.desktop.pointerState = {{10, 10}, false};
        controller.setFoldTransition(&transition);
        controller.windowDidBuild();
    }

    // The key flag is cleared on every call, so each fold starts from a window that is not key,
    // whatever an earlier step left in the flag.
    void fold() {
        window.key = false;
        controller.collapseWindow(true, false);
    }
    // The fake clock is the only time source here, so a flight ends only inside one of these calls
    // and nothing moves until a test waits.
    void wait(std::chrono::milliseconds time) { platform.clock.advance(time); }

    QTemporaryDir dir;
    test::FakePlatform platform{dir.path() + QStringLiteral("/trash")};
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    test::FakeFoldingWindow window;
    test::FakeHandleView handle;
    test::FakeFoldingHost host;
    test::FakeQuickPresence quick;
    test::FakeFoldTransition transition;
    AutoCollapseController controller{platform.services, defaults, host, window, handle, quick};
};

TEST_F(FoldAnimation, TheWindowGoesAtOnceAndTheFlightPlaysForOnePointThreeSeconds) {
    bool windowShownAtSnapshot = false;
    bool handleShownAtSnapshot = false;
    // The hook runs when the picture is taken, so it records what was on screen at that moment:
    // both must be showing then, though once fold() returns the window is hidden.
    transition.onSnapshot = [&] {
        windowShownAtSnapshot = window.visible;
        handleShownAtSnapshot = handle.visible;
    };
    fold();
    EXPECT_TRUE(windowShownAtSnapshot) << "the picture is of the window on screen";
    EXPECT_TRUE(handleShownAtSnapshot) << "the handle is in place before the flight";
    ASSERT_EQ(transition.flights.size(), 1u);
    EXPECT_EQ(transition.flights[0].from().size, Size(570, 158));
    // x and y are the window's 1286 and 461 less a 36 margin, and the height is 158 + 2 × 36 =
    // 230; the width 706 runs to 1956, 36 past x 1920, so the panel also covers the space right of
    // the window that the flight crosses.
    EXPECT_EQ(transition.flights[0].panelFrame(), Rect(1250, 425, 706, 230));
    EXPECT_TRUE(controller.isFolded());
    EXPECT_TRUE(controller.isTransitioning());
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(transition.shown);
    EXPECT_EQ(controller.transitionID(), 1);

    // 1.3 s is an exact boundary: 1299 ms leaves the flight running, and the next millisecond ends
    // it with one tear-down, while the fold and the handle stay.
    wait(1299ms);
    EXPECT_TRUE(controller.isTransitioning());
    EXPECT_EQ(transition.tearDowns, 0);
    wait(1ms);
    EXPECT_FALSE(controller.isTransitioning());
    EXPECT_FALSE(transition.shown);
    EXPECT_EQ(transition.tearDowns, 1);
    EXPECT_TRUE(controller.isFolded());
    EXPECT_TRUE(handle.visible);
}

TEST_F(FoldAnimation, ReducedMotionNoCompositorOrNoPictureFoldAtOnce) {
    const struct {
        const char* name;
        bool reduceMotion, compositing, picture;
    } cases[] = {
        {"reduce motion", true, true, true},
        {"no compositor", false, false, true},
        {"no picture", false, true, false},
    };
    // One fixture serves all three cases, so each case sets all three switches, clears the
    // recorded flights and unfolds at the end; otherwise the next fold would start already folded
    // or see the last case's flights.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.desktop.reduceMotionOn = c.reduceMotion;
        platform.desktop.compositingOn = c.compositing;
        transition.hasPicture = c.picture;
        transition.flights.clear();
        fold();
        EXPECT_TRUE(controller.isFolded());
        EXPECT_FALSE(window.visible);
        EXPECT_TRUE(handle.visible);
        EXPECT_FALSE(controller.isTransitioning());
        EXPECT_TRUE(transition.flights.empty());
        EXPECT_FALSE(transition.shown);
        controller.expandWindow();
    }
}

TEST_F(FoldAnimation, AnUnfoldMidFlightCancelsAndTheLateCompletionDoesNothing) {
    fold();
    wait(500ms);
    controller.expandWindow();
    EXPECT_FALSE(controller.isTransitioning());
    EXPECT_FALSE(transition.shown) << "no panel left on screen";
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(controller.isFolded());
    EXPECT_EQ(controller.transitionID(), 2);
    // Tear-downs are counted from here, after the cancel, so the checks below see only what the
    // two later completions do.
    const int tearDowns = transition.tearDowns;

    // Folded again before the first flight would have ended: only the second ends the panel.
    window.key = false;
    // The refold comes at 800 ms, so the first flight's 1.3 s deadline falls while the second
    // flight, id 3, is running.
    wait(300ms);
    fold();
    EXPECT_EQ(controller.transitionID(), 3);
    wait(500ms);  // 1.3 s after the first start
    EXPECT_TRUE(controller.isTransitioning());
    EXPECT_TRUE(transition.shown);
    EXPECT_EQ(transition.tearDowns, tearDowns);
    wait(800ms);  // 1.3 s after the second
    EXPECT_FALSE(controller.isTransitioning());
    EXPECT_FALSE(transition.shown);
    EXPECT_EQ(transition.tearDowns, tearDowns + 1);
}

TEST_F(FoldAnimation, WhileTheFlightPlaysTheIdleRuleAndTheHandleWait) {
    fold();
    const int updates = quick.updates;
    wait(1000ms);
    EXPECT_EQ(quick.updates, updates) << "no quick panel during the flight";
    const Rect handleFrame = handle.frameValue;
    controller.moveFoldedHandle(Rect(100, 100, 26, 64), true);
    EXPECT_EQ(handle.frameValue, handleFrame) << "the handle cannot be moved";
    // This takes the clock to 1400 ms, past the flight's end at 1300, after which quick-panel
    // updates resume.
    wait(400ms);
    EXPECT_GT(quick.updates, updates);
}

TEST_F(FoldAnimation, EverythingThatRearrangesOrHidesTheWindowCancelsTheFlight) {
    const struct {
        const char* name;
        std::function<void()> event;
    } events[] = {
        {"a display change",
         [&] {
             platform.screens.descriptions = {
                 {Rect(0, 0, 1600, 900), Rect(0, 0, 1600, 875), 1, QStringLiteral("other")}};
             controller.screensDidChange();
         }},
        {"the application hidden", [&] { controller.applicationDidHide(); }},
        {"the window minimised", [&] { controller.windowWillMiniaturize(); }},
        {"the main window closing", [&] { controller.mainWindowWillClose(); }},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.name);
        // Each pass restores the 1920 × 1080 primary screen, unfolds if the last pass left the
        // window folded and resets a frame that a display change may have refitted, so every event
        // interrupts the same flight.
        platform.screens.descriptions = {
            {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}};
        controller.screensDidChange();
        if (controller.isFolded()) controller.expandWindow();
        window.frameValue = Rect(1286, 461, 570, 158);
        fold();
        ASSERT_TRUE(controller.isTransitioning());
        wait(400ms);
        const int id = controller.transitionID();
        e.event();
        EXPECT_FALSE(controller.isTransitioning());
        EXPECT_FALSE(transition.shown);
        EXPECT_EQ(controller.transitionID(), id + 1);
        EXPECT_TRUE(controller.isFolded()) << "a cancelled fold stays folded";
        EXPECT_FALSE(window.visible);
        const int tearDowns = transition.tearDowns;
        // Two seconds is past the 1.3 s the cancelled flight had from its start, so its completion
        // has come due, and the tear-down count must still not move.
        wait(2s);
        EXPECT_EQ(transition.tearDowns, tearDowns) << "the old completion does nothing";
    }
}

TEST_F(FoldAnimation, ADisplayChangeMidFlightLeavesTheHandleOnTheNewScreen) {
    fold();
    wait(300ms);
    platform.screens.descriptions = {
        {Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1, QStringLiteral("laptop")}};
    controller.screensDidChange();
    EXPECT_FALSE(controller.isTransitioning());
    EXPECT_FALSE(transition.shown);
    // The window is refitted into the smaller screen and the handle follows it on the right edge.
    EXPECT_EQ(handle.frameValue, Rect(1414, 508, 26, 64));
    EXPECT_TRUE(controller.isFolded());
    wait(1500ms);
    EXPECT_EQ(handle.frameValue, Rect(1414, 508, 26, 64));
    EXPECT_FALSE(transition.shown);
}

TEST(FoldFlight, TheArcBulgesUpwardAndIsCappedForLongFlights) {
    // The centres are (385, 179) and (1907, 540), about 1564 apart, so 0.12 of the distance would
    // be near 188 and the cap of 54 applies.
    const FoldFlight longFlight(Rect(100, 100, 570, 158), Rect(1894, 508, 26, 64));
    EXPECT_DOUBLE_EQ(longFlight.arc(), 54);
    const FoldFlight shortFlight(Rect(1286, 461, 570, 158), Rect(1870, 508, 26, 64));
    // The centres are (1571, 540) and (1883, 540), a flat 312-point flight whose arc 0.12 × 312 =
    // 37.44 stays under the cap.
    const double distance = std::hypot(1883 - 1571.0, 540 - 540.0);
    EXPECT_DOUBLE_EQ(shortFlight.arc(), 0.12 * distance);
    const Point control = shortFlight.trailControlPoint();
    // The control point sits twice the arc above the chord's midpoint; y grows upward here, so a
    // larger y is higher.
    EXPECT_DOUBLE_EQ(control.y, (shortFlight.source().y + shortFlight.destination().y) / 2 +
                                    2 * shortFlight.arc());
    const FoldFlight nextDoor(Rect(100, 100, 200, 100), Rect(300, 118, 26, 64));
    EXPECT_LT(nextDoor.arc(), 20) << "nearly straight";
}

TEST(FoldFlight, ThePictureShrinksAlongTheArcAndFadesAtTheEnd) {
    const FoldFlight flight(Rect(1286, 461, 570, 158), Rect(1894, 508, 26, 64));
    const FoldFlight::Frame first = flight.frameAt(0);
    EXPECT_EQ(first.picture, flight.from());
    EXPECT_DOUBLE_EQ(first.pictureOpacity, 1);
    EXPECT_DOUBLE_EQ(first.trailOpacity, 0);

    // Halfway along the flight the picture is above the straight line: the arc.
    const FoldFlight::Frame middle = flight.frameAt(0.39);
    // t is how far along x the picture's centre has come, and straightY is the chord's height
    // there. Both centres are at y 540, so the check asks for more than 10 points of bulge.
    const double t =
        (middle.picture.midX() - flight.source().x) / (flight.destination().x - flight.source().x);
    const double straightY = flight.source().y + t * (flight.destination().y - flight.source().y);
    EXPECT_GT(middle.picture.midY(), straightY + 10);
    EXPECT_LT(middle.picture.width(), flight.from().width());
    EXPECT_GT(middle.trailOpacity, 0.6);

    const FoldFlight::Frame end = flight.frameAt(0.78);
    EXPECT_NEAR(end.picture.midX(), flight.destination().x, 1e-6);
    EXPECT_NEAR(end.picture.midY(), flight.destination().y, 1e-6);
    EXPECT_NEAR(end.picture.width(), 26, 1e-6);
    EXPECT_NEAR(end.pictureOpacity, 0, 1e-6);
    // The last tenth of the picture's 0.78 s begins at about 0.70 s, so at 0.6 s there is no fade
    // yet.
    EXPECT_DOUBLE_EQ(flight.frameAt(0.6).pictureOpacity, 1) << "fades only in the last tenth";
    EXPECT_NEAR(flight.frameAt(5).picture.width(), 26, 1e-6) << "the last state holds";
}

TEST(FoldFlight, TheRingsPulseAtTheHandleOneAfterTheOther) {
    const FoldFlight flight(Rect(1286, 461, 570, 158), Rect(1894, 508, 26, 64));
    EXPECT_DOUBLE_EQ(flight.frameAt(0.2).rings[0].opacity, 0);
    EXPECT_DOUBLE_EQ(flight.frameAt(0.2).rings[0].scale, 0.65);
    EXPECT_DOUBLE_EQ(flight.frameAt(0.2).rings[0].side, 64 + 24);
    // The first ring starts at 0.3 s and the second at 0.6 s; each check comes a fixed time after
    // its own ring starts, 0.078 s and 0.325 s.
    const FoldFlight::Frame first = flight.frameAt(0.3 + 0.12 * 0.65);
    EXPECT_NEAR(first.rings[0].opacity, 0.95, 1e-9);
    EXPECT_DOUBLE_EQ(first.rings[1].opacity, 0) << "the second waits 0.3 s more";
    const FoldFlight::Frame second = flight.frameAt(0.6 + 0.5 * 0.65);
    EXPECT_NEAR(second.rings[1].opacity, 0.85, 1e-9);
    EXPECT_NEAR(second.rings[1].scale, 0.65 + 0.5 * 0.85, 1e-9);
    EXPECT_DOUBLE_EQ(flight.frameAt(1.3).rings[1].opacity, 0);
    EXPECT_DOUBLE_EQ(flight.frameAt(1.3).trailOpacity, 0);
}

// The endpoints are fixed and the midpoint maps to itself; the curve lies below the identity early
// and above it late, which is what being slow at both ends means.
TEST(FoldFlight, EaseInEaseOutIsSlowAtBothEnds) {
    EXPECT_NEAR(easeInEaseOut(0), 0, 1e-9);
    EXPECT_NEAR(easeInEaseOut(1), 1, 1e-9);
    EXPECT_NEAR(easeInEaseOut(0.5), 0.5, 1e-6);
    EXPECT_LT(easeInEaseOut(0.1), 0.1);
    EXPECT_GT(easeInEaseOut(0.9), 0.9);
}

}  // namespace
}  // namespace pilo
