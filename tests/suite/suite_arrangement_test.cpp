// The placement rules in suite coordinates: which slot beside a sibling's handle this
// application's handle takes, and when it stays where it is.
#include "suite/suite_arrangement.h"

#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pilo {
namespace {

// The primary screen below a 25-point bar, in suite coordinates.
const Rect kArea(0, 25, 1920, 1055);

// Builds a sibling; by default it is not dragging, sits on kArea and is visible. The SuiteSnapshot
// fields are in the order bounds, area, edge, visible, dragging, which differs from the parameter
// order.
SuitePeer peer(const char* id, Rect bounds, std::optional<DockEdge> edge, bool dragging = false,
               Rect area = kArea, bool visible = true) {
    return {QString::fromLatin1(id), SuiteSnapshot{bounds, area, edge, visible, dragging}};
}

// One table row: the siblings, this handle's rect, the two flags passed straight to
// suiteArrangement, the expected target (or none) and this handle's area, which defaults to kArea.
struct ArrangementCase {
    const char* name;
    std::vector<SuitePeer> peers;
    Rect rect;
    bool overlapOnly;
    bool passive;
    std::optional<SuiteTarget> expected;
    Rect area = kArea;
};

// gtest uses this to describe a failing parameter, so failures show the case name rather than a
// raw dump.
void PrintTo(const ArrangementCase& c, std::ostream* out) {
    *out << c.name;
}

class Arrangement : public ::testing::TestWithParam<ArrangementCase> {};

TEST_P(Arrangement, ChoosesTheSlot) {
    const ArrangementCase& c = GetParam();
    const std::optional<SuiteTarget> target =
        suiteArrangement(c.rect, c.area, c.peers, c.overlapOnly, c.passive);
    // Whether a target exists is asserted first, and an unexpected one prints its bounds. The
    // distance is compared within 1e-9 because some expected values come from std::hypot.
    ASSERT_EQ(target.has_value(), c.expected.has_value())
        << (target ? rectString(target->bounds).toStdString() : "none");
    if (!target) return;
    EXPECT_EQ(target->bounds, c.expected->bounds);
    EXPECT_EQ(target->edge, c.expected->edge);
    EXPECT_NEAR(target->distance, c.expected->distance, 1e-9);
}

// A left-edge handle, 26 by 64, at y 300. Its slot below starts at 300 + 64 + 8 = 372. For a rect
// at y 390 that gives distance 18; at 456 it is 84 and accepted, while at 472 it is 100 and
// refused. A sibling whose area is 3 points wider counts as another screen; 2 wider counts as the
// same one.
const SuitePeer kLeftNotes = peer("notes", Rect(0, 300, 26, 64), DockEdge::left);

// Slot positions traced: above a 48-point icon at y 500 is 500 - 48 - 8 = 444. For two siblings 64
// away, the first listed wins, giving 436 or 564. When the slot above falls outside the area,
// below at 97 (distance 57) beats an edgeless slot at x 26 + 8 = 34, centred on the sibling's
// centre y 57, at distance hypot(45, 15). A sibling 7 points from the slot occupies it; 8 points
// leaves it free. x -500.5 rounds to -501.
INSTANTIATE_TEST_SUITE_P(
    Suite, Arrangement,
    ::testing::Values(
        ArrangementCase{"SlotBelowALeftEdgeSibling",
                        {kLeftNotes},
                        Rect(0, 390, 26, 64),
                        false,
                        false,
                        SuiteTarget{Rect(0, 372, 26, 64), DockEdge::left, 18}},
        ArrangementCase{"NotOverlappingAndOnlyOverlapsCount",
                        {kLeftNotes},
                        Rect(0, 390, 26, 64),
                        true,
                        false,
                        std::nullopt},
        ArrangementCase{"BeyondTheDistanceLimit",
                        {kLeftNotes},
                        Rect(0, 472, 26, 64),
                        false,
                        false,
                        std::nullopt},
        ArrangementCase{"JustWithinTheDistanceLimit",
                        {kLeftNotes},
                        Rect(0, 456, 26, 64),
                        false,
                        false,
                        SuiteTarget{Rect(0, 372, 26, 64), DockEdge::left, 84}},
        ArrangementCase{
            "AnotherScreenThreePointsWider",
            {peer("notes", Rect(0, 300, 26, 64), DockEdge::left, false, Rect(0, 25, 1923, 1055))},
            Rect(0, 390, 26, 64),
            false,
            false,
            std::nullopt},
        ArrangementCase{
            "TwoPointsWiderIsTheSameScreen",
            {peer("notes", Rect(0, 300, 26, 64), DockEdge::left, false, Rect(0, 25, 1922, 1055))},
            Rect(0, 390, 26, 64),
            false,
            false,
            SuiteTarget{Rect(0, 372, 26, 64), DockEdge::left, 18}},
        ArrangementCase{"AHiddenSiblingDoesNotCount",
                        {peer("notes", Rect(0, 300, 26, 64), DockEdge::left, false, kArea, false)},
                        Rect(0, 390, 26, 64),
                        false,
                        false,
                        std::nullopt},
        // Overlapping a free icon, all four slots are 56 away: above wins.
        ArrangementCase{"TiesGoToAboveBeforeBelowLeftRight",
                        {peer("notes", Rect(500, 500, 48, 48), std::nullopt)},
                        Rect(500, 500, 48, 48),
                        true,
                        false,
                        SuiteTarget{Rect(500, 444, 48, 48), std::nullopt, 56}},
        // The same tie between two siblings: the first listed wins.
        ArrangementCase{"TiesGoToTheSiblingListedFirst",
                        {peer("pad", Rect(500, 380, 48, 48), std::nullopt),
                         peer("notes", Rect(500, 620, 48, 48), std::nullopt)},
                        Rect(500, 500, 48, 48),
                        false,
                        false,
                        SuiteTarget{Rect(500, 436, 48, 48), std::nullopt, 64}},
        ArrangementCase{"TiesGoToTheSiblingListedFirstInEitherOrder",
                        {peer("notes", Rect(500, 620, 48, 48), std::nullopt),
                         peer("pad", Rect(500, 380, 48, 48), std::nullopt)},
                        Rect(500, 500, 48, 48),
                        false,
                        false,
                        SuiteTarget{Rect(500, 564, 48, 48), std::nullopt, 64}},
        // Overlapping, the nearest same-edge slot is 57 away, an edgeless one 47.4: the edge
        // is kept.
        ArrangementCase{"TheSiblingsEdgeBeatsANearerEdgelessSlot",
                        {peer("notes", Rect(0, 25, 26, 64), DockEdge::left)},
                        Rect(0, 40, 26, 64),
                        true,
                        false,
                        SuiteTarget{Rect(0, 97, 26, 64), DockEdge::left, 57}},
        // The only same-edge slot on the screen is taken by a dragged handle.
        ArrangementCase{"EdgelessOnlyWhenNoSameEdgeSlotFits",
                        {peer("notes", Rect(0, 25, 26, 64), DockEdge::left),
                         peer("alpha", Rect(0, 97, 26, 64), DockEdge::left, true)},
                        Rect(0, 40, 26, 64),
                        true,
                        false,
                        SuiteTarget{Rect(34, 33, 48, 48), std::nullopt, std::hypot(45.0, 15.0)}},
        ArrangementCase{"AThirdHandleEightPointsAwayLeavesTheSlotFree",
                        {kLeftNotes, peer("alpha", Rect(34, 372, 48, 48), std::nullopt)},
                        Rect(0, 390, 26, 64),
                        false,
                        false,
                        SuiteTarget{Rect(0, 372, 26, 64), DockEdge::left, 18}},
        ArrangementCase{"AThirdHandleSevenPointsAwayTakesTheSlot",
                        {kLeftNotes, peer("alpha", Rect(33, 372, 48, 48), std::nullopt, true)},
                        Rect(0, 390, 26, 64),
                        false,
                        false,
                        std::nullopt},
        ArrangementCase{"PassiveYieldsToASmallerId",
                        {peer("notes", Rect(0, 300, 26, 64), DockEdge::left)},
                        Rect(0, 320, 26, 64),
                        true,
                        true,
                        SuiteTarget{Rect(0, 372, 26, 64), DockEdge::left, 52}},
        ArrangementCase{"PassiveStaysForALargerId",
                        {peer("zulu", Rect(0, 300, 26, 64), DockEdge::left)},
                        Rect(0, 320, 26, 64),
                        true,
                        true,
                        std::nullopt},
        ArrangementCase{"ActiveMovesAwayFromALargerIdToo",
                        {peer("zulu", Rect(0, 300, 26, 64), DockEdge::left)},
                        Rect(0, 320, 26, 64),
                        true,
                        false,
                        SuiteTarget{Rect(0, 372, 26, 64), DockEdge::left, 52}},
        ArrangementCase{"ADraggedSiblingIsNoAnchorAndNoOverlap",
                        {peer("notes", Rect(0, 300, 26, 64), DockEdge::left, true)},
                        Rect(0, 320, 26, 64),
                        false,
                        false,
                        std::nullopt},
        // Slots start at whole points, halves away from zero.
        ArrangementCase{"RoundsHalvesAwayFromZero",
                        {peer("notes", Rect(-500.5, 500, 48, 48), std::nullopt, false,
                              Rect(-1920, 25, 1920, 1055))},
                        Rect(-501, 430, 48, 48),
                        false,
                        false,
                        SuiteTarget{Rect(-501, 444, 48, 48), std::nullopt, 14},
                        Rect(-1920, 25, 1920, 1055)}),
    [](const ::testing::TestParamInfo<ArrangementCase>& info) { return info.param.name; });

// suiteRect flips y within a height of 1080: 1080 - 716 - 64 = 300. Applying it twice gives back
// the input, so the same call converts in both directions.
TEST(SuiteRect, TurnsSystemCoordinatesIntoTopLeftOnesAndBack) {
    const Rect system(0, 716, 26, 64);
    EXPECT_EQ(suiteRect(system, 1080), Rect(0, 300, 26, 64));
    EXPECT_EQ(suiteRect(suiteRect(system, 1080), 1080), system);
}

// Two rects overlap when they are closer than 8 points on both axes. 34 - 26 = 8 apart does not
// overlap, 7.9 does; vertically, 8 apart does not, 7.5 does. The optional last argument replaces
// the gap: 4 apart with a gap of 4 does not overlap.
TEST(SuiteOverlaps, CloserThanTheGapCounts) {
    const Rect a(0, 0, 26, 64);
    EXPECT_FALSE(suiteOverlaps(a, Rect(34, 0, 26, 64)));
    EXPECT_TRUE(suiteOverlaps(a, Rect(33.9, 0, 26, 64)));
    EXPECT_FALSE(suiteOverlaps(a, Rect(0, 72, 26, 64)));
    EXPECT_TRUE(suiteOverlaps(a, Rect(0, -71.5, 26, 64)));
    EXPECT_FALSE(suiteOverlaps(a, Rect(30, 0, 26, 64), 4));
}

// suiteCandidate against the single snapshot gives the same slot at 372 as the first table case.
TEST(SuiteCandidate, IsTheArrangementAgainstThePartnerAlone) {
    const std::optional<SuiteTarget> target =
        suiteCandidate(Rect(0, 390, 26, 64), kArea, kLeftNotes.snapshot);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->bounds, Rect(0, 372, 26, 64));
}

// Left gives a window centred on the handle: 532 - 79 = 453. Right is flush at 1920 - 570 = 1350.
// Top and bottom centre it horizontally: 640 - 285 = 355. Edgeless aligns it to the handle's left
// and bottom: 648 - 158 = 490. The clamped cases are 1111 pulled back to 1055 - 158 = 897, and x
// 1900 to 1350 with y -90 to 0.
TEST(SuiteExpandedFrame, PutsTheWindowBesideTheHandleOnItsEdge) {
    const Rect within(0, 0, 1920, 1055);
    const Size window{570, 158};
    const struct {
        std::optional<DockEdge> edge;
        Rect handle;
        Rect expected;
    } cases[] = {
        {DockEdge::left, Rect(0, 500, 26, 64), Rect(0, 453, 570, 158)},
        {DockEdge::right, Rect(1894, 500, 26, 64), Rect(1350, 453, 570, 158)},
        {DockEdge::top, Rect(600, 1033, 80, 22), Rect(355, 897, 570, 158)},
        {DockEdge::bottom, Rect(600, 0, 80, 22), Rect(355, 0, 570, 158)},
        {std::nullopt, Rect(700, 600, 48, 48), Rect(700, 490, 570, 158)},
        // Near an end of the edge it stays inside the visible frame.
        {DockEdge::left, Rect(0, 1000, 26, 64), Rect(0, 897, 570, 158)},
        {std::nullopt, Rect(1900, 20, 48, 48), Rect(1350, 0, 570, 158)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rectString(c.handle).toStdString());
        // The second argument is a SuiteTarget with distance 0; the same edge is passed both
        // inside it and on its own.
        EXPECT_EQ(suiteExpandedFrame(within, {c.handle, c.edge, 0}, c.edge, window), c.expected);
    }
}

}  // namespace
}  // namespace pilo
