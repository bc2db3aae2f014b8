/*
 * Checks that ScreenshotDisplayLayout::current turns each described screen into a frame, a scale
 * and an identifier, keeping the screens' order, and that comparing two such lists flags a change
 * only when a screenshot would differ. FakeScreens supplies the screen descriptions. The
 * parameterised cases start from the primary and left screens, then alter one field or add, remove
 * or reorder screens. They expect a difference in every case except a change to the visible frame.
 */
#include "screenshot/screenshot_display.h"
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

namespace pilo {

// Prints a layout as {frame xscale #identifier}, so failed comparisons of layout lists are
// readable.
void PrintTo(const ScreenshotDisplayLayout& layout, std::ostream* out) {
    *out << "{" << rectString(layout.frame).toStdString() << " x" << layout.scale << " #"
         << layout.identifier << "}";
}

namespace {

// Each description is a frame, a visible frame, a scale and an output name; the primary's visible
// frame is 25 shorter than its frame.
const ScreenDescription kPrimary{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "DP-1"};
const ScreenDescription kLeft{{-1280, -44, 1280, 1024}, {-1280, -44, 1280, 1024}, 1, "HDMI-1"};
const ScreenDescription kAboveHiDpi{{0, 1080, 2560, 1440}, {0, 1080, 2560, 1440}, 2, "DP-2"};

TEST(ScreenshotDisplayLayout, ListsEveryScreenInTheirOrderWithFrameAndScale) {
    const test::FakeScreens screens({kPrimary, kLeft, kAboveHiDpi});
    const std::vector<ScreenshotDisplayLayout> layouts = ScreenshotDisplayLayout::current(screens);
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_EQ(layouts[0].frame, kPrimary.frame);
    EXPECT_EQ(layouts[1].frame, kLeft.frame);
    EXPECT_EQ(layouts[2].frame, kAboveHiDpi.frame);
    EXPECT_EQ(layouts[0].scale, 1);
    EXPECT_EQ(layouts[2].scale, 2);
    // One number per output name, different for different outputs, the same on every call.
    EXPECT_NE(layouts[0].identifier, layouts[1].identifier);
    EXPECT_NE(layouts[1].identifier, layouts[2].identifier);
    EXPECT_EQ(ScreenshotDisplayLayout::current(screens), layouts);
    EXPECT_TRUE(ScreenshotDisplayLayout::current(test::FakeScreens()).empty());
}

struct ChangeCase {
    const char* name;
    std::vector<ScreenDescription> after;
    bool changed;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class DisplayChange : public ::testing::TestWithParam<ChangeCase> {};

// A display reconfiguration is noticed by comparing the lists; only what a screenshot run
// depends on counts (the visible frame, which panels and docks change, does not).
TEST_P(DisplayChange, IsSeenExactlyWhenAScreenshotWouldDiffer) {
    const std::vector<ScreenDescription> before{kPrimary, kLeft};
    const auto layoutsBefore = ScreenshotDisplayLayout::current(test::FakeScreens(before));
    const auto layoutsAfter = ScreenshotDisplayLayout::current(test::FakeScreens(GetParam().after));
    EXPECT_EQ(layoutsBefore != layoutsAfter, GetParam().changed);
}

// Takes the screen by value and applies the change to that copy, so the shared constants stay as
// declared for every case.
ScreenDescription with(ScreenDescription screen, auto change) {
    change(screen);
    return screen;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayChange,
    ::testing::Values(
        ChangeCase{"same", {kPrimary, kLeft}, false},
        ChangeCase{"dock moved",
                   {with(kPrimary, [](auto& s) { s.visibleFrame.size.height = 900; }), kLeft},
                   false},
        ChangeCase{"screen added", {kPrimary, kLeft, kAboveHiDpi}, true},
        ChangeCase{"screen removed", {kPrimary}, true},
        ChangeCase{"order swapped", {kLeft, kPrimary}, true},
        ChangeCase{"moved", {kPrimary, with(kLeft, [](auto& s) { s.frame.origin.y = 0; })}, true},
        ChangeCase{
            "resized", {with(kPrimary, [](auto& s) { s.frame.size.width = 2560; }), kLeft}, true},
        ChangeCase{"scale", {kPrimary, with(kLeft, [](auto& s) { s.scale = 2; })}, true},
        ChangeCase{"other output in the same place",
                   {kPrimary, with(kLeft, [](auto& s) { s.identifier = "DP-3"; })},
                   true}),
    [](const auto& info) {
        // Test parameter names may hold only letters, digits and underscores, so spaces in the
        // case names become underscores.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

}  // namespace
}  // namespace pilo
