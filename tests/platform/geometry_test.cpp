/*
 * Checks the rectangle type and the free functions built on it: edges, intersection, containment,
 * clamping into an area, distances to a visible frame's edges, choosing the nearest edge, picking
 * a screen for a frame, flipping between bottom-left and top-left coordinates, and the braced text
 * form. Rectangles are given as x, y, width and height, with y growing upwards, so minY is the
 * bottom and maxY the top. The screen tests share three screen descriptions and a fake screen list
 * that performs the flips.
 */
#include "platform/geometry.h"
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"
#include "platform/screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pilo {
namespace {

TEST(Rect, EdgesAndMiddles) {
    // The numbers are x, y, width and height. The middles are -50 + 100 / 2 = 0 and 20 + 80 / 2 =
    // 60, and each max edge is the origin plus the size.
    const Rect r(-50, 20, 100, 80);
    EXPECT_EQ(r.minX(), -50);
    EXPECT_EQ(r.midX(), 0);
    EXPECT_EQ(r.maxX(), 50);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.midY(), 60);
    EXPECT_EQ(r.maxY(), 100);
    EXPECT_EQ(r.width(), 100);
    EXPECT_EQ(r.height(), 80);
    EXPECT_EQ(r, Rect(Point{-50, 20}, Size{100, 80}));
    EXPECT_NE(r, Rect(-50, 20, 100, 81));
    // A zero width or a zero height is enough to make a rectangle empty, and the default rectangle
    // is empty as well.
    EXPECT_TRUE(Rect().isEmpty());
    EXPECT_TRUE(Rect(5, 5, 10, 0).isEmpty());
    EXPECT_FALSE(r.isEmpty());
}

TEST(Rect, IntersectionIsTheCommonPartOrTheZeroRectangle) {
    const struct {
        // common is the expected intersection and area is its size. A disjoint pair expects the
        // default rectangle and 0.
        Rect a, b, common;
        double area;
    } cases[] = {
        {{0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}, 2500},
        {{0, 0, 100, 100}, {10, 10, 20, 20}, {10, 10, 20, 20}, 400},
        {{0, 0, 100, 100}, {-100, -100, 150, 150}, {0, 0, 50, 50}, 2500},
        {{0, 0, 100, 100}, {100, 0, 50, 50}, {}, 0},  // touching edges share no area
        {{0, 0, 100, 100}, {200, -300, 10, 10}, {}, 0},
    };
    // Each pair is checked in both orders, so the result must not depend on which rectangle the
    // call is made on. In the third case b spans -100 to 50 on both axes, which leaves 0 to 50 in
    // common, or 50 × 50 = 2500.
    for (const auto& c : cases) {
        SCOPED_TRACE(rectString(c.b).toStdString());
        EXPECT_EQ(c.a.intersected(c.b), c.common);
        EXPECT_EQ(c.b.intersected(c.a), c.common);
        EXPECT_EQ(c.a.intersectionArea(c.b), c.area);
    }
}

TEST(Rect, ContainsLeftAndBottomEdgesButNotRightAndTop) {
    const Rect r(0, 0, 100, 100);
    const struct {
        Point point;
        bool inside;
    } points[] = {{{0, 0}, true},
                  {{99.5, 99.5}, true},
                  {{100, 50}, false},
                  {{50, 100}, false},
                  {{-0.1, 5}, false}};
    // Points are tested half-open: each coordinate must be at least the min edge and below the max
    // edge, so 99.5 is inside and 100 is not.
    for (const auto& c : points) EXPECT_EQ(r.contains(c.point), c.inside) << c.point.x;

    // A rectangle contains itself, so its own max edges count for rectangles even though they do
    // not count for points.
    EXPECT_TRUE(r.contains(r));
    EXPECT_TRUE(r.contains(Rect(10, 10, 20, 20)));
    // 90 + 20 = 110 passes both the right and the top edge, so this rectangle is not enclosed even
    // though it starts inside.
    EXPECT_FALSE(r.contains(Rect(90, 90, 20, 20)));
    EXPECT_FALSE(r.contains(Rect(10, 10, 0, 0)));  // nothing to enclose
}

TEST(Clamp, FarAndNearEdgeWinsDifferOnlyForRectanglesLargerThanTheArea) {
    const Rect area(-50, 20, 100, 80);  // x -50...50, y 20...100
    // Each expected origin lies between the area's min edge and its max edge minus the rectangle's
    // size. For 200 × 200 that range is -50 to -150 on x and 20 to -100 on y, which is empty both
    // ways. The far-edge variant takes the second bound, lining up the right and top edges. The
    // near-edge variant takes the first bound, lining up the left and bottom edges.
    const struct {
        const char* name;
        Rect rect, farEdgeWins, nearEdgeWins;
    } cases[] = {
        {"inside", {-10, 30, 20, 20}, {-10, 30, 20, 20}, {-10, 30, 20, 20}},
        {"over the left edge", {-70, 30, 20, 20}, {-50, 30, 20, 20}, {-50, 30, 20, 20}},
        {"over the right edge", {40, 30, 20, 20}, {30, 30, 20, 20}, {30, 30, 20, 20}},
        {"over the bottom edge", {-10, 10, 20, 20}, {-10, 20, 20, 20}, {-10, 20, 20, 20}},
        {"over the top edge", {-10, 90, 20, 20}, {-10, 80, 20, 20}, {-10, 80, 20, 20}},
        {"far beyond the top right", {100, 200, 20, 20}, {30, 80, 20, 20}, {30, 80, 20, 20}},
        {"wider", {-60, 30, 120, 20}, {-70, 30, 120, 20}, {-50, 30, 120, 20}},
        {"taller", {-10, 0, 20, 100}, {-10, 0, 20, 100}, {-10, 20, 20, 100}},
        {"larger both ways", {0, 0, 200, 200}, {-150, -100, 200, 200}, {-50, 20, 200, 200}},
        {"larger, far away", {-500, 500, 200, 200}, {-150, -100, 200, 200}, {-50, 20, 200, 200}},
    };
    // Where the rectangle fits, both variants agree and move it only as far as needed. For
    // example, {100, 200} becomes {30, 80} because 50 - 20 = 30 and 100 - 20 = 80.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampFarEdgeWins(c.rect, area), c.farEdgeWins);
        EXPECT_EQ(clampNearEdgeWins(c.rect, area), c.nearEdgeWins);
    }
}

TEST(Clamp, OneAxisIntoARange) {
    // The value is clamped into lower to upper. The two variants differ only when upper is below
    // lower.
    const struct {
        double value, lower, upper, farEdgeWins, nearEdgeWins;
    } cases[] = {
        {5, 0, 10, 5, 5},
        {-1, 0, 10, 0, 0},
        {11, 0, 10, 10, 10},
        {5, 0, -10, -10, 0},  // empty range: the upper bound or the lower one wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clampFarEdgeWins(c.value, c.lower, c.upper), c.farEdgeWins) << c.value;
        EXPECT_EQ(clampNearEdgeWins(c.value, c.lower, c.upper), c.nearEdgeWins) << c.value;
    }
}

TEST(EdgeDistances, AreAbsoluteDistancesBetweenMatchingEdges) {
    const Rect visible(0, 0, 100, 100);
    // The fields are left, right, top and bottom: 10 - 0 = 10, 100 - (10 + 30) = 60, then 100 -
    // (20 + 40) = 40 for the top because y grows upwards, and 20 - 0 = 20 for the bottom.
    EXPECT_EQ(edgeDistances({10, 20, 30, 40}, visible), (EdgeDistances{10, 60, 40, 20}));
    // Partly outside the visible frame counts the same as inside.
    const EdgeDistances outside = edgeDistances({-10, 90, 20, 20}, visible);
    // The left edge lies 10 outside the frame and the top edge lies 10 beyond it, yet both give 10
    // rather than -10.
    EXPECT_EQ(outside, (EdgeDistances{10, 90, 10, 90}));
    EXPECT_EQ(outside[DockEdge::left], 10);
    EXPECT_EQ(outside[DockEdge::right], 90);
    EXPECT_EQ(outside[DockEdge::top], 10);
    EXPECT_EQ(outside[DockEdge::bottom], 90);
}

TEST(NearestEdge, TiesGoToTheEarlierCandidate) {
    using enum DockEdge;
    // The two orders differ only in whether top or bottom comes first, and that decides a tie
    // between those two edges.
    const std::vector<DockEdge> foldOrder{left, right, top, bottom};
    const std::vector<DockEdge> snapOrder{left, right, bottom, top};
    // In the first case the distances are left 0, right 700, top 800 - (700 + 100) = 0 and bottom
    // 700. Left and top tie at 0, and left comes first in both orders.
    const struct {
        const char* name;
        EdgeDistances distances;
        NearestEdge inFoldOrder, inSnapOrder;
    } cases[] = {
        {"touching left and top",
         edgeDistances({0, 700, 300, 100}, {0, 0, 1000, 800}),
         {left, 0},
         {left, 0}},
        {"touching top and bottom", {5, 50, 0, 0}, {top, 0}, {bottom, 0}},
        {"left and right tie", {3, 3, 10, 10}, {left, 3}, {left, 3}},
        {"strictly closer later", {5, 4, 4, 4}, {right, 4}, {right, 4}},
        {"last is closest", {5, 6, 7, 1}, {bottom, 1}, {bottom, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestEdge(c.distances, foldOrder), c.inFoldOrder);
        EXPECT_EQ(nearestEdge(c.distances, snapOrder), c.inSnapOrder);
    }
    // When all four distances are equal, the first candidate given wins, whichever edge it is.
    // With no candidates there is no result.
    EXPECT_EQ(nearestEdge({2, 2, 2, 2}, {bottom, top, right, left}), (NearestEdge{bottom, 2}));
    EXPECT_EQ(nearestEdge({2, 2, 2, 2}, {}), std::nullopt);
}

TEST(DockEdge, RawValuesAreTheNames) {
    using enum DockEdge;
    const struct {
        DockEdge edge;
        const char* raw;
    } cases[] = {{left, "left"}, {right, "right"}, {top, "top"}, {bottom, "bottom"}};
    // Reading is case-sensitive and does not trim, so "Left" and " left" are refused along with
    // unknown names.
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.edge), QLatin1String(c.raw));
        EXPECT_EQ(dockEdgeFromRaw(QLatin1String(c.raw)), c.edge);
    }
    for (const char* unknown : {"", "Left", "middle", " left"})
        EXPECT_EQ(dockEdgeFromRaw(QLatin1String(unknown)), std::nullopt) << unknown;
}

// The primary screen with a panel along its top, one screen to its left reaching higher, and a
// high-density screen above it.
const ScreenDescription kPrimary{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "primary"};
// The left screen spans x -1280 to 0 and y 100 to 1124. It has no panel, so its visible frame
// equals its frame.
const ScreenDescription kLeft{{-1280, 100, 1280, 1024}, {-1280, 100, 1280, 1024}, 1, "left"};
// The screen above spans y 1080 to 2520, its visible frame stops 25 below its top, and its scale
// is 2.
const ScreenDescription kAbove{{0, 1080, 2560, 1440}, {0, 1080, 2560, 1415}, 2, "above"};

TEST(ScreenForFrame, LargestOverlapWithAVisibleFrameEarlierScreenOnTies) {
    // Overlap is measured against each visible frame. "Mostly on the left" puts 150 × 100 on the
    // left screen and 50 × 100 on the primary. The -100 case puts 100 × 100 on each screen, and
    // the earlier primary wins.
    const std::vector<ScreenDescription> standard{kPrimary, kLeft, kAbove};
    const struct {
        const char* name;
        std::vector<ScreenDescription> screens;
        Rect rect;
        std::optional<ScreenDescription> expected;
    } cases[] = {
        {"wholly on the left screen", standard, {-600, 300, 200, 100}, kLeft},
        {"wholly on the screen above", standard, {100, 1500, 200, 100}, kAbove},
        {"mostly on the left screen", standard, {-150, 500, 200, 100}, kLeft},
        {"equal on primary and left", standard, {-100, 500, 200, 100}, kPrimary},
        {"equal on left and above", standard, {-50, 1080, 100, 44}, kLeft},
        {"equal on above and left", {kPrimary, kAbove, kLeft}, {-50, 1080, 100, 44}, kAbove},
        // More of it lies on the primary's frame, but only under its panel.
        {"panel strip and above", standard, {100, 1056, 50, 40}, kAbove},
        {"no overlap", standard, {5000, 5000, 10, 10}, kPrimary},
        {"no overlap, other order", {kAbove, kLeft, kPrimary}, {5000, 5000, 10, 10}, kAbove},
        {"no screens", {}, {0, 0, 10, 10}, std::nullopt},
    };
    // The left-and-above rectangle spans x -50 to 50 and y 1080 to 1124, giving 50 × 44 on both
    // screens, so reversing their order flips the result. In the panel strip case, 24 rows lie
    // above the primary's visible top of 1055, so the 16 rows on the screen above win. With no
    // overlap the first screen listed is chosen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screenForFrame(c.rect, c.screens), c.expected);
    }
}

// primaryTop is the max y of the first screen's frame: 0 + 1080, or 1080 + 1440 = 2520 when the
// screen above comes first, and 0 when there are no screens.
TEST(Screens, PrimaryTopIsTheFirstScreensTop) {
    EXPECT_EQ(primaryTop(std::vector{kPrimary, kAbove}), 1080);
    EXPECT_EQ(primaryTop(std::vector{kAbove, kPrimary}), 2520);
    EXPECT_EQ(primaryTop(std::vector<ScreenDescription>{}), 0);
}

TEST(Flip, BetweenTopLeftAndBottomLeftBothWays) {
    // Natively the screen above the primary lies at negative y.
    const test::FakeScreens screens({kPrimary, kLeft, kAbove});
    // The pairs follow system y = 1080 - (native y + height). For example, 1080 - (-500 + 200) =
    // 1380, and the same formula maps the value back.
    const struct {
        QRect native;
        Rect system;
    } rects[] = {
        {{0, 0, 1920, 1080}, kPrimary.frame},
        {{0, -1440, 2560, 1440}, kAbove.frame},
        {{-1280, -44, 1280, 1024}, kLeft.frame},
        {{100, -500, 300, 200}, {100, 1380, 300, 200}},
    };
    for (const auto& c : rects) {
        SCOPED_TRACE(rectString(c.system).toStdString());
        EXPECT_EQ(screens.fromNative(c.native), c.system);
        EXPECT_EQ(screens.toNative(c.system), c.native);
        // Flipping twice about the same line gives back the original rectangle.
        EXPECT_EQ(flippedRect(flippedRect(c.system, 1080), 1080), c.system);
    }
    const struct {
        QPoint native;
        Point system;
    } points[] = {{{10, -100}, {10, 1180}}, {{0, 1080}, {0, 0}}, {{-5, 0}, {-5, 1080}}};
    // Points have no height, so native (10, -100) becomes 1080 - (-100) = 1180.
    for (const auto& c : points) {
        EXPECT_EQ(screens.fromNative(c.native), c.system);
        EXPECT_EQ(screens.toNative(c.system), c.native);
    }
    // Fractions survive this flip: 1080 - (20.5 + 0.5) = 1059, and x and the size stay as they
    // are.
    EXPECT_EQ(flippedRect({0.25, 20.5, 10, 0.5}, 1080), Rect(0.25, 1059, 10, 0.5));
    EXPECT_EQ(flippedRect(flippedRect({0.25, 20.5, 10, 0.5}, 1080), 1080),
              Rect(0.25, 20.5, 10, 0.5));
}

TEST(Flip, PrimaryAwayFromTheNativeOrigin) {
    // A taller screen beside the primary pushes the primary down in the toolkit's space; its
    // bottom is still y = 0 here.
    const test::FakeScreens screens({kPrimary}, 300 + 1080);
    // The expectations match a flip about 1380 rather than 1080: 1380 - (300 + 1080) = 0.
    EXPECT_EQ(screens.fromNative(QRect(0, 300, 1920, 1080)), kPrimary.frame);
    EXPECT_EQ(screens.toNative(kPrimary.frame), QRect(0, 300, 1920, 1080));
}

TEST(Flip, TowardsWholePixelsEdgesRoundHalfUpAndWholeSizesStay) {
    const test::FakeScreens screens({kPrimary});
    // Edges round half up. In the first case x 0.5 becomes 1 and the top, 1080 - 140.5 = 939.5,
    // becomes 940. In the second case x -0.5 becomes 0 and 482.5 becomes 483. In the third case
    // the top 1019.25 rounds to 1019 and the bottom 1069.75 to 1070, so the height 50.5 becomes 51
    // while whole widths stay.
    const struct {
        Rect system;
        QRect native;
    } cases[] = {
        {{0.5, 0.5, 570, 140}, {1, 940, 570, 140}},
        {{-0.5, 457.5, 570, 140}, {0, 483, 570, 140}},
        {{0.4, 10.25, 100, 50.5}, {0, 1019, 100, 51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rectString(c.system).toStdString());
        EXPECT_EQ(screens.toNative(c.system), c.native);
    }
}

TEST(RectString, WritesAndReadsTheBracedForm) {
    // 0.1 and 2.675 are written with just their own digits, 1e20 is written in exponent form, and
    // 123456789 is written in full.
    const struct {
        Rect rect;
        const char* text;
    } cases[] = {
        {{10, 20.5, 300, 64}, "{{10, 20.5}, {300, 64}}"},
        {{0, 0, 0, 0}, "{{0, 0}, {0, 0}}"},
        {{-1280, -0.25, 26, 64}, "{{-1280, -0.25}, {26, 64}}"},
        {{0.1, 2.675, 1e20, 123456789}, "{{0.1, 2.675}, {1e+20, 123456789}}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rectString(c.rect), QLatin1String(c.text));
        EXPECT_EQ(parseRectString(QLatin1String(c.text)), c.rect) << c.text;
    }
    // Negative zero is written as 0.
    EXPECT_EQ(rectString({-0.0, 0, 1, 1}), QLatin1String("{{0, 0}, {1, 1}}"));
    // Whatever is written reads back to the very same numbers.
    const Rect awkward(1.0 / 3, -2.0 / 7, 1e-7, 98765.4321);
    EXPECT_EQ(parseRectString(rectString(awkward)), awkward);
}

TEST(RectString, AcceptsOtherSpacingAndNumberSpellings) {
    // The reader accepts no spaces or extra spaces, spaces around the whole text, exponents with
    // either case of e, a leading or trailing point, and a leading plus sign.
    const struct {
        const char* text;
        Rect rect;
    } cases[] = {
        {"{{10,20.5},{300,64}}", {10, 20.5, 300, 64}},
        {"  { { 10 , 20.5 } , { 300 , 64 } }  ", {10, 20.5, 300, 64}},
        {"{{1e2, -3.5}, {.5, +4}}", {100, -3.5, 0.5, 4}},
        {"{{1., 2E1}, {3, 4}}", {1, 20, 3, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRectString(QLatin1String(c.text)), c.rect) << c.text;
}

TEST(RectString, RejectsAnythingElse) {
    // The rejected texts cover: braces missing, doubled or replaced by brackets; text before or
    // after; wrong counts of numbers; separators other than commas; letters; hexadecimal; values
    // beyond double range; nan and inf; and a trailing newline, even though surrounding spaces are
    // accepted.
    for (const char* text : {
             "",
             "garbage",
             "{10, 20, 300, 64}",
             "{{10, 20.5}, {300, 64}",
             "{10, 20.5}, {300, 64}}",
             "{{10, 20.5}, {300, 64}} x",
             "x {{10, 20.5}, {300, 64}}",
             "{{10, 20.5}, {300, 64}}}",
             "{{10, 20.5}, {300}}",
             "{{10, 20.5, 1}, {300, 64}}",
             "{{10 20.5}, {300, 64}}",
             "{{10; 20.5}, {300, 64}}",
             "{{10, 20.5} {300, 64}}",
             "{{a, 20}, {300, 64}}",
             "{{10, }, {300, 64}}",
             "{{0x10, 0}, {1, 1}}",
             "{{1e999, 0}, {1, 1}}",
             "{{nan, 0}, {1, 1}}",
             "{{inf, 0}, {1, 1}}",
             "{{10, 20.5}, {300, 64}}\n",
             "[[10, 20.5], [300, 64]]",
         }) {
        EXPECT_EQ(parseRectString(QLatin1String(text)), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace pilo
