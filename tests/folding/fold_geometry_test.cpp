// Where handles, unfolding windows and the quick panel go.
#include "folding/fold_geometry.h"

#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

#include <optional>

namespace pilo {
namespace {

using Edge = std::optional<DockEdge>;
// Short names for the four edges. An Edge left empty gives the free 48 × 48 icon instead of a
// strip on an edge.
constexpr auto kLeft = DockEdge::left;
constexpr auto kRight = DockEdge::right;
constexpr auto kTop = DockEdge::top;
constexpr auto kBottom = DockEdge::bottom;

// A 1440 × 875 visible frame that does not start at the origin, so that every rule has to use
// the frame's own edges.
const Rect kVisible(100, 50, 1440, 875);

// y grows upward: 50 is the visible frame's bottom and 925 its top. Side strips are 26 × 64,
// centred on mid y (500 − 32 = 468), with the right one at 1540 − 26 = 1514. Top and bottom strips
// are 80 × 22, centred on mid x (1000 − 40 = 960), with the top one at 925 − 22 = 903.
TEST(FoldedFrame, HandleSitsOnItsEdgeCentredOnTheWindow) {
    const Rect window(700, 400, 600, 200);  // mid (1000, 500)
    const struct {
        Edge edge;
        Rect handle;
    } cases[] = {
        {kLeft, {100, 468, 26, 64}},        {kRight, {1514, 468, 26, 64}},
        {kTop, {960, 903, 80, 22}},         {kBottom, {960, 50, 80, 22}},
        {std::nullopt, {700, 552, 48, 48}},  // the icon at the window's top-left corner
    };
    // The free icon's y 552 is the window's top, 400 + 200 = 600, less the icon's 48.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge ? rawValue(*c.edge).toStdString() : "none");
        EXPECT_EQ(foldedFrame(window, c.edge, kVisible), c.handle);
    }
}

// Distances to the frame's edges count even past them. On a tie, the first of left, right, top and
// bottom wins, so a window touching top and bottom, far from both sides, folds to the top.
TEST(FoldEdge, NearestEdgeWithTiesToLeftRightTopBottom) {
    const struct {
        const char* name;
        Rect window;
        DockEdge edge;
    } cases[] = {
        {"10 from the right", {1530 - 600, 350, 600, 200}, kRight},
        {"touching left and top", {100, 725, 600, 200}, kLeft},
        {"touching right and bottom", {940, 50, 600, 200}, kRight},
        {"touching right and top", {940, 725, 600, 200}, kRight},
        {"touching top and bottom only", {400, 50, 600, 875}, kTop},
        {"nearer the bottom", {400, 60, 600, 200}, kBottom},
        {"off the frame to the left", {0, 400, 600, 200}, kLeft},
    };
    // For example, "nearer the bottom" is 10 from the bottom against 300 from the left, 540 from
    // the right and 665 from the top.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldEdge(c.window, kVisible), c.edge);
    }
}

// 18 points is inside and 19 is out. Ties go left, right, bottom, top, unlike foldEdge, but a
// strictly nearer edge still wins, as in the case 5 from the bottom. A handle 10 points past the
// left edge still counts as near it.
TEST(SnapEdge, WithinEighteenPointsWithTiesToLeftRightBottomTop) {
    const struct {
        const char* name;
        Rect rect;
        Edge edge;
    } cases[] = {
        {"18 from the left", {118, 400, 600, 200}, kLeft},
        {"19 from the left", {119, 400, 600, 200}, std::nullopt},
        {"18 from the right", {1540 - 18 - 600, 400, 600, 200}, kRight},
        {"19 from the top", {400, 925 - 19 - 200, 600, 200}, std::nullopt},
        {"touching left and bottom", {100, 50, 600, 200}, kLeft},
        {"touching bottom and top", {400, 50, 600, 875}, kBottom},
        {"touching top, 5 from the bottom", {400, 55, 600, 870}, kTop},
        {"right and top equally near", {930, 715, 600, 200}, kRight},
        {"a handle beyond the left edge", {90, 400, 26, 64}, kLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapEdge(c.rect, kVisible), c.edge);
    }
}

// Right and top are the frame's far edges less the window's size: 1540 − 600 = 940 and 925 − 200 =
// 725.
TEST(FlushAgainstEdge, KeepsSizeAndTheOtherCoordinate) {
    const Rect window(115, 300, 600, 200);
    EXPECT_EQ(flushAgainstEdge(window, kLeft, kVisible), Rect(100, 300, 600, 200));
    EXPECT_EQ(flushAgainstEdge(window, kRight, kVisible), Rect(940, 300, 600, 200));
    EXPECT_EQ(flushAgainstEdge(window, kBottom, kVisible), Rect(115, 50, 600, 200));
    EXPECT_EQ(flushAgainstEdge(window, kTop, kVisible), Rect(115, 725, 600, 200));
}

// A window on an edge is pushed 64 in from it (100 + 64 = 164, 940 − 64 = 876). With only 40
// points of slack on a 640-wide frame, it ends at 20. Without an edge it is only moved inside, and
// one larger than the frame becomes the frame.
TEST(InsetExpandedFrame, StandsUpToSixtyFourPointsClearOfTheDockEdge) {
    const struct {
        const char* name;
        Rect frame;
        Edge edge;
        Rect visible;
        Rect placed;
    } cases[] = {
        {"left edge, room to spare", {100, 300, 600, 200}, kLeft, kVisible, {164, 300, 600, 200}},
        {"right edge", {940, 300, 600, 200}, kRight, kVisible, {876, 300, 600, 200}},
        {"top edge", {400, 725, 600, 200}, kTop, kVisible, {400, 661, 600, 200}},
        {"bottom edge", {400, 50, 600, 200}, kBottom, kVisible, {400, 114, 600, 200}},
        {"left edge, 40 points to spare",
         {0, 300, 600, 200},
         kLeft,
         {0, 0, 640, 900},
         {20, 300, 600, 200}},
        {"no edge: only moved inside",
         {-50, 1000, 600, 200},
         std::nullopt,
         kVisible,
         {100, 725, 600, 200}},
        {"larger than the screen: shrunk, left and bottom aligned",
         {500, 500, 2000, 1000},
         kRight,
         kVisible,
         {100, 50, 1440, 875}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insetExpandedFrame(c.frame, c.visible, c.edge), c.placed);
    }
}

// Side windows sit flush with the frame's edge, centred on the handle: mid y 432 less 100 gives
// 332. A free icon at (800, 500, 48, 48) shares its top-left with the window, so y is 548 − 200 =
// 348. Anything past the frame is then clamped: y −8 becomes 50 and x 1500 becomes 940.
TEST(WindowBesideHandle, AgainstTheHandlesEdgeCentredOnItThenInside) {
    const Size window{600, 200};
    const struct {
        Edge edge;
        Rect handle;
        Rect frame;
    } cases[] = {
        {kLeft, {100, 400, 26, 64}, {100, 332, 600, 200}},
        {kRight, {1514, 400, 26, 64}, {940, 332, 600, 200}},
        {kTop, {500, 903, 80, 22}, {240, 725, 600, 200}},
        {kBottom, {500, 50, 80, 22}, {240, 50, 600, 200}},
        {std::nullopt, {800, 500, 48, 48}, {800, 348, 600, 200}},
        // Near a corner the window is pulled inside (near edge wins).
        {kRight, {1514, 60, 26, 64}, {940, 50, 600, 200}},
        {std::nullopt, {1500, 900, 48, 48}, {940, 725, 600, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rectString(c.handle).toStdString());
        EXPECT_EQ(windowBesideHandle(c.handle, c.edge, window, kVisible), c.frame);
    }
}

// The coordinate along the edge is kept and only the other snaps, so x 118 goes to 100 with y 300.
// A strip left in the open becomes an icon with the same top, 364 − 48 = 316. Anything running
// past a corner is pulled in: 1540 − 80 = 1460 and 925 − 64 = 861.
TEST(DroppedHandleFrame, KeepsItsPlaceAlongTheEdgeInsideTheFrame) {
    const struct {
        const char* name;
        Rect dropped;
        Edge edge;
        Rect handle;
    } cases[] = {
        {"strip to the left edge at the drop height",
         {118, 300, 26, 64},
         kLeft,
         {100, 300, 26, 64}},
        {"icon to the right edge", {1480, 300, 48, 48}, kRight, {1514, 300, 26, 64}},
        {"strip into the open becomes an icon at the drop point",
         {119, 300, 26, 64},
         std::nullopt,
         {119, 316, 48, 48}},
        {"strip to the top edge", {600, 900, 26, 64}, kTop, {600, 903, 80, 22}},
        {"bottom edge near the right corner", {1530, 52, 48, 48}, kBottom, {1460, 50, 80, 22}},
        {"side strip held below the top", {100, 900, 26, 64}, kLeft, {100, 861, 26, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(droppedHandleFrame(c.dropped, c.edge, kVisible), c.handle);
    }
}

// The minimum is 570 × 135: on a 500 × 100 frame it overhangs by 70 and 35, kept right and top
// aligned. A window left on a removed screen is moved in against the far edge.
TEST(RefittedExpandedFrame, NoLargerThanTheScreenButNeverBelowTheMinimum) {
    const struct {
        const char* name;
        Rect expanded;
        Rect visible;
        Rect refit;
    } cases[] = {
        {"fits: unchanged", {300, 300, 600, 200}, kVisible, {300, 300, 600, 200}},
        {"on a screen that is gone: moved in (far edge wins)",
         {2000, 300, 600, 200},
         kVisible,
         {940, 300, 600, 200}},
        {"too large: shrunk", {0, 0, 2000, 1200}, kVisible, {100, 50, 1440, 875}},
        {"a tiny screen: the minimum, right and top aligned",
         {0, 0, 600, 200},
         {0, 0, 500, 100},
         {-70, -35, 570, 135}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refittedExpandedFrame(c.expanded, c.visible), c.refit);
    }
}

// The panel is 540 × 72, placed 8 points beside the handle and centred on its mid y: 1514 − 8 −
// 540 = 966 and 432 − 36 = 396. It is clamped up to y 50 at the bottom. With no room on either
// side it goes against the nearer edge, and a narrower frame cuts its width.
TEST(QuickPanelFrame, OpensBesideTheHandleOnTheSideWithRoom) {
    const struct {
        const char* name;
        Rect handle;
        Rect visible;
        Rect panel;
    } cases[] = {
        {"right edge: to the left", {1514, 400, 26, 64}, kVisible, {966, 396, 540, 72}},
        {"left edge: to the right", {100, 400, 26, 64}, kVisible, {134, 396, 540, 72}},
        {"free icon, room on the right", {800, 500, 48, 48}, kVisible, {856, 488, 540, 72}},
        {"at the bottom: kept inside", {600, 50, 80, 22}, kVisible, {688, 50, 540, 72}},
        {"no room either side: inside, near edge",
         {300, 400, 26, 64},
         {0, 0, 800, 900},
         {0, 396, 540, 72}},
        {"a screen narrower than the panel", {0, 400, 26, 64}, {0, 0, 400, 900}, {0, 396, 400, 72}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quickPanelFrame(c.handle, c.visible), c.panel);
    }
}

}  // namespace
}  // namespace pilo
