// Where the overlay puts the control bar and each translation, and how it sizes the text.
#include "screenshot/screenshot_overlay_layout.h"

#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

#include <vector>

namespace pilo {
namespace {

// One row of the bar-placement table. It holds a selection and a visible frame in a space whose y
// grows upwards, and the frame the bar must get. A zero wanted width leaves the bar at its usual
// 360 points.
struct ControlsCase {
    const char* name;
    Rect selection;
    Rect visible;
    Rect expected;
    double wanted = 0;  // the bar's width with its message and buttons on one row
};

// Lets gtest name a failing parameter by its case name rather than printing the struct's fields.
void PrintTo(const ControlsCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenshotControlsPlacement : public testing::TestWithParam<ControlsCase> {};

TEST_P(ScreenshotControlsPlacement, FollowsTheRules) {
    const ControlsCase& c = GetParam();
    EXPECT_EQ(screenshotControlsFrame(c.selection, c.visible, c.wanted), c.expected) << c.name;
}

// A 1920 × 1080 screen with a 25-point bar at the top: visible up to y = 1055.
const Rect kVisible(0, 0, 1920, 1055);

// The bar is 34 high on one row and 50 on two, and sits 4 points off the selection, so above needs
// 38 (or 54) points between the selection's top and the visible top. In the first case the top is
// 200 + 300 = 500, the bar starts at 504 and ends at 538, under 1055. Below, it goes to the
// selection's bottom minus 4 minus its height (200 − 38 = 162); with room on neither side it drops
// to the visible frame's bottom. Width is max(360, wanted), capped at the visible width, where it
// wraps to two rows. x is then pulled inside the frame (1800 + 360 > 1920 gives 1560). In the last
// case 280 + 54 = 334 passes 333, so the bar goes below, at 146.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenshotControlsPlacement,
    testing::Values(
        ControlsCase{"room above: 4 points over the selection", Rect(100, 200, 500, 300), kVisible,
                     Rect(100, 504, 360, 34)},
        ControlsCase{"exactly 38 points left above still counts as room", Rect(100, 200, 500, 817),
                     kVisible, Rect(100, 1021, 360, 34)},
        ControlsCase{"37 points above: below the selection", Rect(100, 200, 500, 818), kVisible,
                     Rect(100, 162, 360, 34)},
        ControlsCase{"no room above nor below: at the bottom of the visible frame, overlapping",
                     Rect(100, 10, 500, 1040), kVisible, Rect(100, 0, 360, 34)},
        ControlsCase{"right edge: shifted left to end at the visible frame's edge",
                     Rect(1800, 200, 120, 100), kVisible, Rect(1560, 304, 360, 34)},
        ControlsCase{"left of the visible frame: starts at its left edge", Rect(-50, 200, 120, 100),
                     kVisible, Rect(0, 304, 360, 34)},
        ControlsCase{"narrow screen: as wide as the visible frame", Rect(10, 100, 100, 100),
                     Rect(0, 0, 300, 600), Rect(0, 204, 300, 34)},
        ControlsCase{"a screen left of the primary, negative coordinates",
                     Rect(-1000, -300, 400, 200), Rect(-1280, -724, 1280, 1024),
                     Rect(-1000, -96, 360, 34)},
        ControlsCase{"a short message keeps the bar 360 wide", Rect(100, 200, 500, 300), kVisible,
                     Rect(100, 504, 360, 34), 300},
        ControlsCase{"a long message grows the bar to hold it on one row", Rect(100, 200, 500, 300),
                     kVisible, Rect(100, 504, 620, 34), 620},
        ControlsCase{"a grown bar near the right edge shifts left", Rect(1800, 200, 120, 100),
                     kVisible, Rect(1300, 304, 620, 34), 620},
        ControlsCase{"wider than the screen: as wide as the screen, on two rows",
                     Rect(10, 100, 100, 100), Rect(0, 0, 300, 600), Rect(0, 204, 300, 50), 420},
        ControlsCase{"two rows need 54 points above, else below", Rect(100, 200, 300, 80),
                     Rect(0, 0, 300, 333), Rect(0, 146, 300, 50), 420}));

TEST(ScreenshotReferenceScreen, IsTheScreenHoldingMostOfTheSelection) {
    const std::vector<ScreenDescription> screens{
        {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, "a"},
        {Rect(1920, 0, 1280, 1024), Rect(1920, 40, 1280, 984), 2, "b"},
    };
    // 120 of the selection's 200 points lie on screen a and 80 on b, so a's visible frame is
    // chosen.
    EXPECT_EQ(screenshotReferenceVisibleFrame(Rect(1800, 100, 200, 50), screens),
              Rect(0, 0, 1920, 1055));
    // Shifted 80 points right, 40 points lie on a and 160 on b.
    EXPECT_EQ(screenshotReferenceVisibleFrame(Rect(1880, 100, 200, 50), screens),
              Rect(1920, 40, 1280, 984));
    // A tie keeps the first screen; no overlap at all too.
    EXPECT_EQ(screenshotReferenceVisibleFrame(Rect(1820, 100, 200, 50), screens),
              Rect(0, 0, 1920, 1055));
    // A selection touching no screen also falls back to the first screen.
    EXPECT_EQ(screenshotReferenceVisibleFrame(Rect(5000, 5000, 10, 10), screens),
              Rect(0, 0, 1920, 1055));
    // With no screens at all, the selection itself comes back as the frame.
    EXPECT_EQ(screenshotReferenceVisibleFrame(Rect(5, 6, 7, 8), {}), Rect(5, 6, 7, 8));
}

TEST(ScreenshotLineFrame, ScalesTheNormalisedBoundsToTheCanvas) {
    // Each normalised coordinate is multiplied by its canvas side: 0.1 × 400 = 40, 0.5 × 200 =
    // 100, 0.5 × 400 = 200 and 0.25 × 200 = 50. An empty canvas gives an empty frame.
    EXPECT_EQ(screenshotLineFrame(Rect(0.1, 0.5, 0.5, 0.25), Size{400, 200}),
              Rect(40, 100, 200, 50));
    EXPECT_EQ(screenshotLineFrame(Rect(0, 0, 1, 1), Size{0, 0}), Rect(0, 0, 0, 0));
}

// Compares each field within 1e-9, because margins such as 0.8 give sums like 39.2 that need not
// equal the decimal literal exactly.
void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(ScreenshotLineBoxes, MarginIsEightPercentOfTheHeightBetweenHalfAPointAndTwo) {
    struct Case {
        double height;
        double margin;
    };
    // 8% of 5 is 0.4, raised to 0.5; 6.25 gives exactly 0.5 and 10 gives 0.8. 25 reaches 2, and 80
    // (6.4) is held at 2.
    for (const Case c : {Case{5, 0.5}, Case{6.25, 0.5}, Case{10, 0.8}, Case{25, 2}, Case{80, 2}}) {
        EXPECT_DOUBLE_EQ(screenshotLineMargin(Rect(0, 0, 10, c.height)), c.margin) << c.height;
    }
    // Height 10 gives a margin of 0.8. The fill grows by it on every side (40 − 0.8 = 39.2, 200 +
    // 1.6 = 201.6), and the text box grows only vertically, keeping the line's x and width.
    const ScreenshotLineBoxes boxes = screenshotLineBoxes(Rect(40, 100, 200, 10), Size{400, 200});
    expectNear(boxes.fill, Rect(39.2, 99.2, 201.6, 11.6));
    expectNear(boxes.text, Rect(40, 99.2, 200, 11.6));
    // Clipped to the canvas at its edges.
    const ScreenshotLineBoxes edge = screenshotLineBoxes(Rect(0, 0, 400, 25), Size{400, 25});
    // A margin of 2 would push both boxes past a 400 × 25 canvas, so each is cut back to the
    // canvas.
    EXPECT_EQ(edge.fill, Rect(0, 0, 400, 25));
    EXPECT_EQ(edge.text, Rect(0, 0, 400, 25));
}

// A text of `characters` equal glyphs, each `size` wide and 1.2 × size high per row, wrapped at
// any character like the real layout.
ScreenshotTextMeasure glyphs(int characters, std::vector<double>* tried = nullptr) {
    // Counts the glyphs that fit a row, at least one even when a glyph is wider than the row, and
    // rounds the rows up. Each size asked for is recorded so tests can follow the search.
    return [characters, tried](double size, double width) {
        if (tried) tried->push_back(size);
        const int perRow = std::max(1, static_cast<int>(width / size));
        const int rows = (characters + perRow - 1) / perRow;
        return Size{std::min(characters, perRow) * size, rows * size * 1.2};
    };
}

TEST(ScreenshotFittedFont, StartsAtTheBoxHeightOver115AndNeverAbove72) {
    std::vector<double> tried;
    // The search starts at 23 / 1.15 = 20. Two glyphs are 24 high at 20, 23.4 at 19.5 and 22.8 at
    // 19, which fits 23, so three sizes are measured.
    EXPECT_NEAR(screenshotFittedFontSize(Size{1000, 23}, glyphs(2, &tried)), 19, 1e-9);
    ASSERT_EQ(tried.size(), 3u);
    EXPECT_NEAR(tried[0], 20, 1e-9);
    // 400 / 1.15 is about 348, held at 72, where two glyphs fit easily.
    EXPECT_DOUBLE_EQ(screenshotFittedFontSize(Size{5000, 400}, glyphs(2)), 72);
}

TEST(ScreenshotFittedFont, StepsDownByHalfPointsToOneAtTheLeast) {
    std::vector<double> tried;
    // 92 / 1.15 = 80 is held at 72. In a 3-point width, every size down to 1.5 wraps 500 glyphs
    // into at least 250 rows, far over 92, so the search ends at the floor of 1.
    EXPECT_DOUBLE_EQ(screenshotFittedFontSize(Size{3, 92}, glyphs(500, &tried)), 1);
    ASSERT_EQ(tried.size(), 142u);  // 72, 71.5, …, 1.5: one measurement per step above 1
    EXPECT_DOUBLE_EQ(tried.front(), 72);
    for (std::size_t index = 1; index < tried.size(); ++index) {
        EXPECT_DOUBLE_EQ(tried[index - 1] - tried[index], 0.5);
    }
    // A box shorter than 1.15 points starts (and ends) at 1, measuring nothing.
    tried.clear();
    // 0.5 / 1.15 is below 1, so the search starts at the floor.
    EXPECT_DOUBLE_EQ(screenshotFittedFontSize(Size{100, 0.5}, glyphs(3, &tried)), 1);
    EXPECT_TRUE(tried.empty());
}

TEST(ScreenshotFittedFont, WrapsBeforeShrinkingAndShrinksWithLongerTexts) {
    // The size that fits is never larger for a longer text, and it does fit.
    double previous = 1000;
    // Size 1 is the floor, where the text need not fit, so the fit checks run only above it.
    for (int characters = 1; characters <= 200; characters += 7) {
        const double size = screenshotFittedFontSize(Size{100, 60}, glyphs(characters));
        EXPECT_LE(size, previous) << characters;
        EXPECT_GE(size, 1);
        EXPECT_LE(size, 72);
        const Size fitted = glyphs(characters)(size, 100);
        if (size > 1) {
            EXPECT_LE(fitted.height, 60) << characters;
            EXPECT_LE(fitted.width, 100.5) << characters;
        }
        previous = size;
    }
    // Wrapping onto two rows keeps a larger size than shrinking onto one row would (12.5).
    EXPECT_GT(screenshotFittedFontSize(Size{100, 60}, glyphs(8)), 24);
}

}  // namespace
}  // namespace pilo

namespace pilo {
namespace {

// Heights within a tenth of the smallest of their run share its smallest size; others keep
// their own.
TEST(ScreenshotSharedFontSizes, NearlyEqualHeightsShareTheSmallestSize) {
    // Each case gives the lines' original heights, each line's own fitted size, and the sizes
    // after grouping.
    const struct {
        std::vector<double> heights;
        std::vector<double> sizes;
        std::vector<double> shared;
    } cases[] = {
        {{20, 20.5, 21.9}, {14, 12, 13}, {12, 12, 12}},
        {{20, 22.5}, {14, 12}, {14, 12}},
        {{40, 20, 20}, {30, 9, 11}, {30, 9, 9}},
        {{20}, {14}, {14}},
        {{}, {}, {}},
    };
    // 20, 20.5 and 21.9 all lie within a tenth of 20 (up to 22), so they take the smallest size,
    // 12. 22.5 is beyond 22, so both lines keep their own. 40 stands apart while the two 20s share
    // 9. One line, or none, passes through unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(screenshotSharedFontSizes(c.heights, c.sizes), c.shared)
            << ::testing::PrintToString(c.heights);
    }
}

}  // namespace
}  // namespace pilo
