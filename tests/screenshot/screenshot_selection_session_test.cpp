/*
 * Drives ScreenshotSelectionSession with pointer events against a fake surface, with no Qt windows
 * involved. SessionHarness owns a session on one 1000 × 800 display and keeps a raw pointer to the
 * surface it handed over. It feeds each Step either to handle or to cancel and records every
 * completion. A parameterised table of gestures checks what each gesture delivers or, when the
 * session goes on, what stays highlighted. The other tests cover the delivered crop, exactly-once
 * delivery, close and destruction, highlighting on show, suppressed repeat highlights, dropping
 * the session inside its own completion, and the hint text for each display session.
 */
#include "screenshot/screenshot_selection_session.h"
#include "fakes/fake_screenshot_selection_surface.h"
#include "fakes/geometry_printing.h"
#include "screenshot/screenshot_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pilo {
namespace {

using Event = ScreenshotSelectionEvent;
using test::FakeScreenshotSelectionSurface;

// A 1000 × 800 display at scale 1. The front window lies inside a larger one behind it; the rest
// is desktop. The last "window" lies off the display.
const Rect kDisplay(0, 0, 1000, 800);
// kFront (x 100..300, y 100..250) lies wholly inside kBehind (x 50..450, y 50..450), so a point
// such as (150, 150) hits both, while (60, 60) hits only kBehind.
const Rect kFront(100, 100, 200, 150);
const Rect kBehind(50, 50, 400, 400);
// It lies beyond the 1000 × 800 display, so it has a rectangle but no pixels to crop.
const Rect kOffDisplay(2000, 2000, 100, 100);

// Only whether an image came and its size are kept, not its pixels.
struct Delivery {
    std::optional<Rect> rect;
    bool hasImage = false;
    QSize imageSize;
};

// One step of user input; `cancel` stands for Escape, the right button or a panel's cancel.
struct Step {
    Event event;
    double x = 0;
    double y = 0;
    bool cancel = false;
};

Step down(double x, double y) {
    return {Event::leftMouseDown, x, y};
}
Step drag(double x, double y) {
    return {Event::leftMouseDragged, x, y};
}
Step up(double x, double y) {
    return {Event::leftMouseUp, x, y};
}
Step move(double x, double y) {
    return {Event::mouseMoved, x, y};
}
// The event is only a placeholder; run calls cancel instead whenever the flag is set.
Step cancel() {
    return {Event::mouseMoved, 0, 0, true};
}

class SessionHarness {
  public:
    // The surface pointer is taken before ownership moves into the session. Windows are listed
    // front first, and a point inside both kFront and kBehind resolves to kFront.
    SessionHarness() {
        auto surface = std::make_unique<FakeScreenshotSelectionSurface>();
        surface_ = surface.get();
        QImage image(static_cast<int>(kDisplay.width()), static_cast<int>(kDisplay.height()),
                     QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        session = std::make_unique<ScreenshotSelectionSession>(
            std::vector<ScreenshotDisplay>{{kDisplay, image}},
            std::vector<Rect>{kFront, kBehind, kOffDisplay}, std::move(surface));
        session->setCompletion([this](std::optional<Rect> rect, std::optional<QImage> image) {
            // Records whether the surface had already closed when the completion ran; the table
            // test requires this for every delivery.
            closedBeforeDelivery = surface_->closes > 0;
            deliveries.push_back({rect, image.has_value(), image ? image->size() : QSize()});
        });
    }

    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (step.cancel) {
                session->cancel();
            } else {
                session->handle(step.event, {step.x, step.y});
            }
        }
    }

    FakeScreenshotSelectionSurface& surface() { return *surface_; }

    std::unique_ptr<ScreenshotSelectionSession> session;
    std::vector<Delivery> deliveries;
    bool closedBeforeDelivery = false;

  private:
    FakeScreenshotSelectionSurface* surface_ = nullptr;
};

// The outer optional says whether anything is delivered, and an inner nullopt is a delivery with
// no rectangle, as cancelling gives. selection is checked only when the session goes on.
struct SelectionCase {
    const char* name;
    std::vector<Step> steps;
    // None: nothing delivered and the session goes on.
    std::optional<std::optional<Rect>> delivered;
    // What is highlighted at the end.
    Rect selection;
};

// Lets gtest print each case by its name instead of as raw bytes.
void PrintTo(const SelectionCase& c, std::ostream* out) {
    *out << c.name;
}

class SelectionStateMachine : public ::testing::TestWithParam<SelectionCase> {};

// A delivery must happen exactly once, finish the session and come after the surface closes.
// Otherwise nothing may close, and the highlight must match the case.
TEST_P(SelectionStateMachine, DeliversOnlyWhatTheGestureSelects) {
    SessionHarness harness;
    harness.run(GetParam().steps);
    if (GetParam().delivered) {
        ASSERT_EQ(harness.deliveries.size(), 1u);
        EXPECT_EQ(harness.deliveries[0].rect, *GetParam().delivered);
        EXPECT_TRUE(harness.session->isFinished());
        EXPECT_TRUE(harness.closedBeforeDelivery);
    } else {
        EXPECT_TRUE(harness.deliveries.empty());
        EXPECT_FALSE(harness.session->isFinished());
        EXPECT_EQ(harness.surface().closes, 0);
        EXPECT_EQ(harness.session->selection(), GetParam().selection);
    }
}

// The default Rect is what an empty highlight compares equal to in these cases.
const Rect kNothing;

// Movement under 5 points counts as a click, so (150, 150) to (154.9, 154.9) still selects kFront.
// Moving 5 on both axes makes a 5 × 5 drag, and 5 on one axis only is too thin to deliver. A drag
// spans only its press and release, grown outward to whole points: x 600.6..610.5 becomes
// 600..611, width 11, and y 600.6..620.2 becomes 600..621, height 21; the drag to y 630 in between
// does not count. A drag that returns to its start delivers nothing.
INSTANTIATE_TEST_SUITE_P(
    Gestures, SelectionStateMachine,
    ::testing::Values(
        SelectionCase{"hovering a window highlights the front-most one under the pointer",
                      {move(700, 700), move(150, 150)},
                      std::nullopt,
                      kFront},
        SelectionCase{"hovering the desktop highlights nothing",
                      {move(150, 150), move(700, 700)},
                      std::nullopt,
                      kNothing},
        SelectionCase{"a click on a window selects the front-most window under it",
                      {move(150, 150), down(150, 150), up(150, 150)},
                      std::optional<Rect>(kFront),
                      kFront},
        SelectionCase{"a click on the window behind, outside the front one, selects that one",
                      {down(60, 60), up(60, 60)},
                      std::optional<Rect>(kBehind),
                      kBehind},
        SelectionCase{"a click on the desktop selects nothing and the session goes on",
                      {down(700, 700), up(700, 700)},
                      std::nullopt,
                      kNothing},
        SelectionCase{"after a click on the desktop a click on a window still selects it",
                      {down(700, 700), up(700, 700), down(150, 150), up(150, 150)},
                      std::optional<Rect>(kFront),
                      kFront},
        SelectionCase{"moving 4.9 points on both axes is still a click",
                      {down(150, 150), drag(154.9, 154.9), up(154.9, 154.9)},
                      std::optional<Rect>(kFront),
                      kFront},
        SelectionCase{"moving 4.9 points on the desktop is a click on nothing",
                      {down(700, 700), up(704.9, 704.9)},
                      std::nullopt,
                      kNothing},
        SelectionCase{"5 points on both axes is a drag of 5 × 5",
                      {down(150, 150), drag(152, 153), up(155, 155)},
                      std::optional<Rect>(Rect(150, 150, 5, 5)),
                      kNothing},
        SelectionCase{"5 points on one axis only is a drag too thin to select; hovering resumes",
                      {down(150, 150), up(155, 150)},
                      std::nullopt,
                      kFront},
        SelectionCase{"a 30 × 3 drag selects nothing and hovering resumes",
                      {down(700, 700), drag(720, 702), up(730, 703)},
                      std::nullopt,
                      kNothing},
        SelectionCase{"a drag that went 10 points out and came back stays a drag",
                      {down(150, 150), drag(160, 150), drag(150, 150), up(150, 150)},
                      std::nullopt,
                      kFront},
        SelectionCase{"a drag spans start and end, grown to whole points",
                      {down(600.6, 600.6), drag(605.2, 630), up(610.5, 620.2)},
                      std::optional<Rect>(Rect(600, 600, 11, 21)),
                      kNothing},
        SelectionCase{"a drag towards the origin spans the same way",
                      {down(700, 700), up(650, 640)},
                      std::optional<Rect>(Rect(650, 640, 50, 60)),
                      kNothing},
        SelectionCase{"a drag across windows selects the rectangle, not a window",
                      {down(120, 120), up(500, 500)},
                      std::optional<Rect>(Rect(120, 120, 380, 380)),
                      kNothing},
        SelectionCase{"drags and releases without a press do nothing",
                      {drag(100, 100), drag(300, 300), up(300, 300)},
                      std::nullopt,
                      kNothing},
        SelectionCase{"plain moves while pressing keep the press's highlight",
                      {down(700, 700), move(150, 150)},
                      std::nullopt,
                      kNothing},
        SelectionCase{"while dragging the highlight is the dragged rectangle",
                      {down(700, 700), drag(720, 730)},
                      std::nullopt,
                      Rect(700, 700, 20, 30)},
        SelectionCase{"a click on a window off every display gives its rectangle",
                      {down(2050, 2050), up(2050, 2050)},
                      std::optional<Rect>(kOffDisplay),
                      kNothing},
        SelectionCase{"cancelling delivers nothing-nothing",
                      {move(150, 150), down(150, 150), cancel()},
                      std::optional<Rect>(),
                      kNothing}));

// A window click crops kFront's 200 × 150, and a drag 40 across and 10 down crops 40 × 10 at scale
// 1. A window off every display and a cancel deliver no image.
TEST(SelectionSession, TheImageIsTheCropOfTheSelectedRectangle) {
    struct Case {
        std::vector<Step> steps;
        bool hasImage;
        QSize size;
    };
    const Case cases[] = {
        {{down(150, 150), up(150, 150)}, true, QSize(200, 150)},
        {{down(600, 600), up(640, 610)}, true, QSize(40, 10)},
        // Off every display: the rectangle without an image.
        {{down(2050, 2050), up(2050, 2050)}, false, QSize()},
        {{cancel()}, false, QSize()},
    };
    for (const Case& c : cases) {
        SessionHarness harness;
        harness.run(c.steps);
        ASSERT_EQ(harness.deliveries.size(), 1u);
        EXPECT_EQ(harness.deliveries[0].hasImage, c.hasImage);
        EXPECT_EQ(harness.deliveries[0].imageSize, c.size);
    }
}

// Whatever ends the session, later input, another finish and a show change nothing: there is no
// second delivery, the selection stays the same, no further highlight is sent, and the surface is
// never shown.
TEST(SelectionSession, DeliversExactlyOnceWhateverEndsItAndIgnoresInputAfterwards) {
    const std::vector<std::vector<Step>> endings = {
        {cancel()},
        {down(150, 150), up(150, 150)},
        {down(600, 600), up(700, 700)},
    };
    const std::vector<Step> afterwards = {cancel(),       down(60, 60),   up(60, 60),
                                          down(600, 600), drag(700, 700), up(700, 700),
                                          move(60, 60),   move(700, 700), cancel()};
    for (const auto& ending : endings) {
        SessionHarness harness;
        harness.run(ending);
        ASSERT_EQ(harness.deliveries.size(), 1u);
        const Rect selected = harness.session->selection();
        const std::size_t redraws = harness.surface().selections.size();

        harness.run(afterwards);
        harness.session->finish(Rect(10, 10, 20, 20));
        harness.session->show();
        EXPECT_EQ(harness.deliveries.size(), 1u);
        EXPECT_EQ(harness.session->selection(), selected);
        EXPECT_EQ(harness.surface().selections.size(), redraws);
        EXPECT_EQ(harness.surface().shows, 0);
    }
}

// close ends the session without calling the completion, and the clicks and cancel that follow are
// ignored.
TEST(SelectionSession, CloseEndsTheSessionWithoutDeliveringAndSoDoesDroppingIt) {
    SessionHarness closed;
    closed.session->show();
    closed.session->close();
    closed.run({down(150, 150), up(150, 150), cancel()});
    EXPECT_TRUE(closed.deliveries.empty());
    EXPECT_TRUE(closed.session->isFinished());
    EXPECT_GE(closed.surface().closes, 1);

    SessionHarness dropped;
    int closes = 0;
    // The count goes to a local int so that it can still be read after the session, which was
    // handed the surface, is dropped.
    dropped.surface().closeCount = &closes;
    dropped.session->show();
    dropped.session.reset();
    EXPECT_TRUE(dropped.deliveries.empty());
    EXPECT_GE(closes, 1);
}

// The pointer at (160, 170) lies in kFront, so show highlights it at once. It sends exactly that
// one highlight to the surface and names this session as the one shown.
TEST(SelectionSession, ShowingHighlightsTheWindowUnderThePointerAtOnce) {
    SessionHarness harness;
    harness.surface().pointer = {160, 170};
    harness.session->show();
    EXPECT_EQ(harness.surface().shows, 1);
    EXPECT_EQ(harness.surface().shownFor, harness.session.get());
    EXPECT_EQ(harness.session->selection(), kFront);
    EXPECT_EQ(harness.surface().selections, std::vector<Rect>{kFront});
}

TEST(SelectionSession, AnUnchangedHighlightIsNotSentAgain) {
    SessionHarness harness;
    // The three moves inside kFront send kFront once, the two on the desktop send the empty
    // highlight once, and the press back on kFront sends kFront again, three highlights in all.
    harness.run({move(150, 150), move(160, 160), move(170, 150), move(700, 700), move(710, 700),
                 down(150, 150)});
    EXPECT_EQ(harness.surface().selections, (std::vector<Rect>{kFront, kNothing, kFront}));
}

// For both a cancel and a click, the completion runs exactly once and may destroy the session that
// called it; the surface is still closed, counted through a local int.
TEST(SelectionSession, TheReceiverMayDropTheSessionInsideTheDelivery) {
    for (const auto& ending :
         std::vector<std::vector<Step>>{{cancel()}, {down(150, 150), up(150, 150)}}) {
        SessionHarness harness;
        int calls = 0;
        int closes = 0;
        harness.surface().closeCount = &closes;
        harness.session->setCompletion([&](std::optional<Rect>, std::optional<QImage>) {
            ++calls;
            harness.session.reset();
        });
        harness.run(ending);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(harness.session, nullptr);
        EXPECT_GE(closes, 1);
    }
}

// The X11 hint is matched whole, while the Wayland hint is checked only for its three phrases.
TEST(SelectionHint, OnWaylandItSaysClickSelectionOffersNoWindows) {
    const QString x11 = screenshot_texts::selectionHint(DisplaySession::x11);
    EXPECT_EQ(x11, QStringLiteral("单击选中窗口 · 拖动选择区域 · Esc 取消"));
    const QString wayland = screenshot_texts::selectionHint(DisplaySession::wayland);
    EXPECT_TRUE(wayland.contains(QStringLiteral("不支持单击选中窗口")));
    EXPECT_TRUE(wayland.contains(QStringLiteral("拖动选择区域")));
    EXPECT_TRUE(wayland.contains(QStringLiteral("Esc 取消")));
}

}  // namespace
}  // namespace pilo
