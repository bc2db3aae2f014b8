// The rules of the X11 window list and capture that need no X server: which windows are offered,
// and how root coordinates in device pixels become global points on screens of any scale.
#include "fakes/geometry_printing.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace pilo {
namespace {

// The process id the tests pass as their own: a window carrying it is never offered.
constexpr quint32 kOwnPid = 4242;

// One case changes a single fact of the baseline window and states whether the window must then be
// offered.
struct OfferCase {
    const char* name;
    std::function<void(X11WindowFacts&)> change;
    bool offered;
};

void PrintTo(const OfferCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowOffer : public ::testing::TestWithParam<OfferCase> {};

// The baseline is a 300 × 200 frame owned by pid 777, not kOwnPid, so it is offered ("normal") and
// each case's outcome comes from its one change.
TEST_P(WindowOffer, FollowsTheWindowsLevelOwnerOpacityAndSize) {
    X11WindowFacts window;
    window.frame = QRect(100, 100, 300, 200);
    window.processId = 777;
    GetParam().change(window);
    EXPECT_EQ(isOfferedWindow(window, kOwnPid), GetParam().offered);
}

using Type = X11WindowFacts::Type;

// Opacity 0 hides a window but 1 does not. A missing owner still lets the window through. A side
// of 4 drops it while 5 × 5 is kept, so 5 is the smallest offered edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOffer,
    ::testing::Values(OfferCase{"normal", [](auto&) {}, true},
                      OfferCase{"without_owner", [](auto& w) { w.processId.reset(); }, true},
                      OfferCase{"dialog", [](auto& w) { w.type = Type::dialog; }, true},
                      OfferCase{"own", [](auto& w) { w.processId = kOwnPid; }, false},
                      OfferCase{"dock", [](auto& w) { w.type = Type::dock; }, false},
                      OfferCase{"desktop", [](auto& w) { w.type = Type::desktop; }, false},
                      OfferCase{"menu_or_tooltip", [](auto& w) { w.type = Type::other; }, false},
                      OfferCase{"kept_above", [](auto& w) { w.above = true; }, false},
                      OfferCase{"kept_below", [](auto& w) { w.below = true; }, false},
                      OfferCase{"minimised", [](auto& w) { w.hidden = true; }, false},
                      OfferCase{"unmapped", [](auto& w) { w.viewable = false; }, false},
                      OfferCase{"transparent", [](auto& w) { w.opacity = 0; }, false},
                      OfferCase{"nearly_transparent", [](auto& w) { w.opacity = 1; }, true},
                      OfferCase{"opaque", [](auto& w) { w.opacity = 0xffffffffu; }, true},
                      OfferCase{"narrow", [](auto& w) { w.frame.setWidth(4); }, false},
                      OfferCase{"flat", [](auto& w) { w.frame.setHeight(4); }, false},
                      OfferCase{"smallest",
                                [](auto& w) {
                                    // Smallest size that is still offered.
                                    w.frame.setSize({5, 5});
                                },
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

// Screens are in points with one scale each, the frame is in root device pixels, and `global` is
// the expected global rectangle, or nullopt when too little of the frame lies on any screen.
struct FrameCase {
    const char* name;
    std::vector<Rect> screens;
    std::vector<double> scales;
    QRect frame;
    std::optional<Rect> global;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class GlobalWindowFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(GlobalWindowFrame, ClipsToTheScreensAndRoundsOutwards) {
    const FrameCase& c = GetParam();
    // The first screen is treated as the primary, and its maxY is the global y of root row 0. For
    // "inside", the frame (100, 200, 400, 300) gives y = 1080 − 200 − 300 = 580.
    const double primaryTop = c.screens.empty() ? 0 : c.screens.front().maxY();
    EXPECT_EQ(globalWindowFrame(c.frame, primaryTop, c.screens, c.scales), c.global);
}

// Global y grows upwards: kPrimary spans y 0..1080 and root row 0 sits at its top.
const Rect kPrimary{0, 0, 1920, 1080};
// Left of the primary and reaching lower: capture space (-1280, 356, 1280, 1024).
const Rect kLeft{-1280, -300, 1280, 1024};
// Right of the primary at twice the density: 2560 × 1440 pixels from root (1920, 0).
const Rect kRightHiDpi{1920, 360, 1280, 720};

// Worked cases. "over_the_right_edge" keeps 1920 − 1800 = 120 points. "twice_the_density" maps x
// 100..501 to 50..250.5, rounded out to width 201, and y to 540 − 250.5 = 289.5, floored to 289.
// "across_densities" joins the primary part (x 1820..1920, y 780..980) with the dense part (x
// 1920..2070, y 930..1030) into 250 × 250. "fractional_density" at 1.5 maps x 3..34 to 2..22.67,
// rounded out to 2..23.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobalWindowFrame,
    ::testing::Values(
        FrameCase{"inside", {kPrimary}, {1}, {100, 200, 400, 300}, Rect(100, 580, 400, 300)},
        FrameCase{"over_the_right_edge",
                  {kPrimary},
                  {1},
                  {1800, 100, 400, 300},
                  Rect(1800, 680, 120, 300)},
        FrameCase{"four_points_on_screen", {kPrimary}, {1}, {1916, 100, 400, 300}, std::nullopt},
        FrameCase{"five_points_on_screen",
                  {kPrimary},
                  {1},
                  {1915, 100, 400, 300},
                  Rect(1915, 680, 5, 300)},
        FrameCase{"off_every_screen", {kPrimary}, {1}, {2000, 0, 100, 100}, std::nullopt},
        FrameCase{"across_two_screens",
                  {kPrimary, kLeft},
                  {1, 1},
                  {-100, 400, 300, 200},
                  Rect(-100, 480, 300, 200)},
        // The part beside the primary lies below the left screen's top: only the primary
        // keeps it.
        FrameCase{"beside_a_screen_gap",
                  {kPrimary, kLeft},
                  {1, 1},
                  {-100, 100, 300, 200},
                  Rect(0, 780, 200, 200)},
        FrameCase{"no_scale_given",
                  {kPrimary, kLeft},
                  {},
                  {-100, 400, 300, 200},
                  Rect(-100, 480, 300, 200)},
        FrameCase{"twice_the_density",
                  {{0, 0, 960, 540}},
                  {2},
                  {100, 200, 401, 301},
                  Rect(50, 289, 201, 151)},
        FrameCase{"on_the_dense_screen",
                  {kPrimary, kRightHiDpi},
                  {1, 2},
                  {2020, 100, 400, 200},
                  Rect(1970, 930, 200, 100)},
        FrameCase{"across_densities",
                  {kPrimary, kRightHiDpi},
                  {1, 2},
                  {1820, 100, 400, 200},
                  Rect(1820, 780, 250, 250)},
        FrameCase{"fractional_density",
                  {{0, 0, 1280, 720}},
                  {1.5},
                  {3, 3, 31, 30},
                  Rect(2, 698, 21, 20)}),
    [](const auto& info) { return std::string(info.param.name); });

// The own window and the one lying off screen drop out. The rest keep their order, flipped against
// primaryTop 1080: 1080 − 0 − 100 = 980 and 1080 − 20 − 100 = 960.
TEST(OfferedWindowFrames, KeepsTheFrontToBackOrderOfTheOfferedOnes) {
    std::vector<X11WindowFacts> windows(4);
    windows[0].frame = QRect(0, 0, 100, 100);
    windows[1].frame = QRect(10, 10, 100, 100);
    windows[1].processId = kOwnPid;
    windows[2].frame = QRect(20, 20, 100, 100);
    windows[3].frame = QRect(3000, 0, 100, 100);  // off screen
    EXPECT_EQ(offeredWindowFrames(windows, kOwnPid, 1080, {kPrimary}, {1}),
              (std::vector<Rect>{{0, 980, 100, 100}, {20, 960, 100, 100}}));
}

// Fewer than four values, or all zeros, leave the frame as it is. A band wider than the window
// leaves an empty rectangle whose corner has moved 500 to the right, at x 600.
TEST(FrameWithoutShadow, TakesTheAnnouncedBandOffEachSide) {
    const QRect frame(100, 50, 800, 600);
    const std::vector<std::tuple<const char*, std::vector<quint32>, QRect>> cases{
        {"none", {}, frame},
        {"too_few_values", {24, 24, 24}, frame},
        {"even", {24, 24, 24, 24}, QRect(124, 74, 752, 552)},
        // Left, right, top, bottom.
        {"uneven", {10, 20, 30, 40}, QRect(110, 80, 770, 530)},
        {"no_band", {0, 0, 0, 0}, frame},
        {"wider_than_the_window", {500, 500, 0, 0}, QRect(600, 50, 0, 0)},
        {"broken", {0xffffffffu, 0, 0, 0}, QRect(65636, 50, 0, 0)},
    };
    for (const auto& [name, extents, expected] : cases) {
        SCOPED_TRACE(name);
        const QRect inner = frameWithoutShadow(frame, extents);
        EXPECT_EQ(inner, expected);
        X11WindowFacts window;
        window.frame = inner;
        window.processId = 777;
        // Whatever the band leaves, an empty result must also be refused as a window.
        EXPECT_EQ(isOfferedWindow(window, kOwnPid), !inner.isEmpty());
    }
}

struct DeviceCase {
    Rect display;
    double scale;
    QRect device;
};

// The corner stays in root pixels and only the size is multiplied: 1280 × 720 at scale 2 from
// (1920, 0) becomes 2560 × 1440 from the same corner. At scale 1.5, 1280 becomes 1920. A zero or
// NaN scale, a zero width and a 40000-point width all give an empty QRect.
TEST(X11DeviceRect, KeepsTheCornerAndScalesTheSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<DeviceCase> cases{
        {{0, 0, 1920, 1080}, 1, {0, 0, 1920, 1080}},
        {{0, 0, 1920, 1080}, 2, {0, 0, 3840, 2160}},
        {{1920, 0, 1280, 720}, 2, {1920, 0, 2560, 1440}},
        {{0, 256, 1280, 720}, 1.5, {0, 256, 1920, 1080}},
        {{0, 0, 1920, 1080}, 0, {}},
        {{0, 0, 1920, 1080}, nan, {}},
        {{0, 0, 0, 1080}, 1, {}},
        {{0, 0, 40000, 1080}, 1, {}},
    };
    for (const DeviceCase& c : cases) {
        // Labels a failure with the display and its scale, since the cases have no names.
        SCOPED_TRACE(rectString(c.display).toStdString() + " x" + std::to_string(c.scale));
        EXPECT_EQ(x11DeviceRect(c.display, c.scale), c.device);
    }
}

}  // namespace
}  // namespace pilo
