/*
 * Checks the rule that places the translation window in the primary screen's visible frame. The
 * window is centred vertically and inset from the right edge by 64 pixels or half the free width,
 * whichever is smaller, with the inset at zero when the window is wider than the frame. The rule
 * is exercised three ways. First, directly on frames in y-up system coordinates. Second, through a
 * fake screen list. Third, from the toolkit's top-left geometry, which the fake converts in and
 * out.
 */
#include "app/window_placement.h"
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Visible frames and results in system coordinates (y up); the first case is a 1920 × 1080
// primary with a 25-pixel panel along its top.
struct PlacementCase {
    Rect visible;
    Size window;
    Rect expected;
};
// Worked first case: the free width is 1920 − 570 = 1350 and half of it is 675, so the inset is 64
// and x = 1920 − 64 − 570 = 1286. Centring 140 in 1055 gives y = 457.5. The fourth case adds the
// frame's own x of 1920, and centring 200 in 1024 gives 412.
const PlacementCase kCases[] = {
    {{0, 0, 1920, 1055}, {570, 140}, {1920 - 64 - 570, (1055 - 140) / 2.0, 570, 140}},
    {{0, 0, 670, 800}, {570, 140}, {50, 330, 570, 140}},   // free width 100: inset 50
    {{0, 0, 500, 800}, {570, 140}, {-70, 330, 570, 140}},  // no free width: flush right
    {{1920, 0, 1280, 1024}, {600, 200}, {1920 + 1280 - 64 - 600, 412, 600, 200}},
};

TEST(WindowPlacement, RightInsetIsTheSmallerOf64AndHalfTheFreeWidth) {
    for (const auto& c : kCases) {
        // Labels each failure with its frame, so the failing case can be told apart.
        SCOPED_TRACE(rectString(c.visible).toStdString());
        EXPECT_EQ(translationWindowPlacement(c.visible, c.window), c.expected);
    }
}

TEST(WindowPlacement, UsesThePrimaryScreensVisibleFrame) {
    const ScreenDescription primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "primary"};
    const ScreenDescription left{{-2560, 0, 2560, 1440}, {-2560, 0, 2560, 1440}, 2, "left"};
    const test::FakeScreens screens({primary, left});
    // The result must equal the first table case, built from the primary's visible frame, not from
    // the larger left screen. With no screens at all there is nothing to place on, so the answer
    // is empty.
    EXPECT_EQ(translationWindowPlacement(screens, {570, 140}), kCases[0].expected);
    EXPECT_EQ(translationWindowPlacement(test::FakeScreens(), {570, 140}), std::nullopt);
}

// What the window is moved to: the system placement converted to the toolkit's top-left
// coordinates.
TEST(WindowPlacement, NativePositionMatchesTheRuleOnTheToolkitsGeometry) {
    const struct {
        QRect nativeFrame, nativeAvailable;
        QSize window;
        QRect expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, {570, 140}, {1286, 483, 570, 140}},
        {{0, 0, 670, 800}, {0, 0, 670, 800}, {570, 140}, {50, 330, 570, 140}},
        {{0, 0, 500, 800}, {0, 0, 500, 800}, {570, 140}, {-70, 330, 570, 140}},
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {600, 200}, {2536, 412, 600, 200}},
    };
    for (const auto& c : cases) {
        // The native primary's bottom edge (1080 in the first case) is the height the fake uses to
        // flip y between top-left and y-up coordinates.
        const double nativePrimaryTop = c.nativeFrame.y() + c.nativeFrame.height();
        test::FakeScreens screens({}, nativePrimaryTop);
        // The descriptions are filled after construction because the conversions need the fake's
        // flip height. In the first case the available rect at native y 25, height 1055, becomes y
        // 1080 − 25 − 1055 = 0, which is the first table frame.
        screens.descriptions = {{screens.fromNative(c.nativeFrame),
                                 screens.fromNative(c.nativeAvailable), 1, "primary"}};
        const auto placement = translationWindowPlacement(
            screens, {double(c.window.width()), double(c.window.height())});
        ASSERT_TRUE(placement);
        // Back in top-left coordinates, the system y of 457.5 becomes 1080 − 457.5 − 140 = 482.5,
        // which the expected integer rect holds as 483.
        EXPECT_EQ(screens.toNative(*placement), c.expected);
    }
}

}  // namespace
}  // namespace pilo
