/*
 * Exercises the Qt windows that cover each display during a screenshot selection, using two fake
 * screens. ScreenshotPanel is first tested alone for its window flags, frame-to-native geometry,
 * full-screen state per display session, Escape handling and keyboard focus. The SelectionPanels
 * fixture then builds a ScreenshotSelectionSession over a ScreenshotSelectionPanels surface and
 * shows it. It drives real mouse and key events into the panels' QWindows and records each
 * completion as a Delivery. Every fixture test ends by dropping the session and running deferred
 * deletions, so no panel outlives its test.
 */
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_selection_panels.h"
#include "screenshot/screenshot_selection_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using test::FakeScreens;

// The primary display and one above-left of it, at negative coordinates; the desktop's native
// origin is the primary's top-left corner.
FakeScreens screens() {
    // Frames are given in global coordinates. The checks below put the above-left display at
    // native (-400, -300), which fits native y = 600 − y − height: global y counts up from the
    // primary's bottom edge while native y counts down from its top.
    return FakeScreens({{Rect(0, 0, 800, 600), Rect(0, 0, 800, 570), 1, "primary"},
                        {Rect(-400, 600, 400, 300), Rect(-400, 600, 400, 300), 1, "above-left"}});
}

TEST(ScreenshotPanel, BypassesTheWindowManagerAndKeepsItsFrameExactly) {
    const FakeScreens desktop = screens();
    ScreenshotPanel panel(desktop);
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.isWindow());

    // Each frame is applied and shown in turn. frame() keeps the global rectangle exactly as
    // given, while geometry() is its native translation, so the loop leaves the panel on the
    // above-left display.
    for (const Rect& frame : {Rect(0, 0, 800, 600), Rect(-400, 600, 400, 300)}) {
        panel.setFrame(frame);
        panel.show();
        EXPECT_EQ(panel.frame(), frame);
        EXPECT_EQ(panel.geometry(), desktop.toNative(frame));
    }
    // The above-left display's global bottom edge at y 600 with height 300 lands 300 above the
    // native origin.
    EXPECT_EQ(panel.geometry(), QRect(-400, -300, 400, 300));
}

// Under Wayland the panel goes through the window manager instead of bypassing it, and it asks for
// full screen only when its frame is a whole display's frame. An X11 panel stays windowed even on
// a whole display.
TEST(ScreenshotPanel, UnderWaylandADisplaysWholeFrameIsFullScreenAndManaged) {
    const FakeScreens desktop = screens();
    ScreenshotPanel panel(desktop, DisplaySession::wayland);
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));

    const std::vector<std::pair<Rect, bool>> cases = {
        {Rect(0, 0, 800, 600), true},
        {Rect(100, 100, 300, 200), false},  // a result smaller than its display
        {Rect(-400, 600, 400, 300), true},
    };
    // The 300 × 200 frame lies inside the primary but is not its whole frame, so it must not go
    // full screen; the message names the size of the failing case.
    for (const auto& [frame, fullScreen] : cases) {
        panel.setFrame(frame);
        EXPECT_EQ(panel.windowState().testFlag(Qt::WindowFullScreen), fullScreen)
            << frame.width() << "x" << frame.height();
    }
    // A separate X11 panel on the primary's whole frame checks that full screen is specific to
    // Wayland.
    ScreenshotPanel x11(desktop, DisplaySession::x11);
    x11.setFrame(Rect(0, 0, 800, 600));
    EXPECT_FALSE(x11.windowState().testFlag(Qt::WindowFullScreen));
}

// Only Escape reaches the dismiss callback; Return, Space and letters pass without calling it.
TEST(ScreenshotPanel, EscapeCallsDismissAndOtherKeysDoNot) {
    const FakeScreens desktop = screens();
    ScreenshotPanel panel(desktop);
    int dismissals = 0;
    panel.dismiss = [&dismissals] { ++dismissals; };
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Space, Qt::Key_Q}) {
        QTest::keyClick(&panel, key);
    }
    EXPECT_EQ(dismissals, 0);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
}

// Refusing the keyboard sets both the window flag and WA_ShowWithoutActivating, so showing the
// panel does not activate it either.
TEST(ScreenshotPanel, APanelThatRefusesTheKeyboardNeverTakesTheFocus) {
    const FakeScreens desktop = screens();
    ScreenshotPanel panel(desktop);
    EXPECT_TRUE(panel.acceptsKeyboardFocus());
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    panel.setAcceptsKeyboardFocus(false);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

// Builds an opaque RGB32 image of one colour, used as a display's frozen contents so that tests
// can tell displays apart by pixel colour.
QImage filled(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// One completion call; a cancelled selection arrives with both members empty.
struct Delivery {
    std::optional<Rect> rect;
    std::optional<QImage> image;
};

class SelectionPanels : public ::testing::Test {
  protected:
    // The raw surface pointer is taken before ownership moves into the session, so panels_ is a
    // non-owning pointer that is valid only while session_ lives. Display order fixes panel and
    // view indexes: 0 is the primary and 1 the above-left display. kWindow is the only window
    // rectangle offered for click selection.
    void SetUp() override {
        auto surface = std::make_unique<ScreenshotSelectionPanels>(desktop_);
        panels_ = surface.get();
        session_ = std::make_unique<ScreenshotSelectionSession>(
            std::vector<ScreenshotDisplay>{
                {Rect(0, 0, 800, 600), filled(800, 600, Qt::darkRed)},
                {Rect(-400, 600, 400, 300), filled(400, 300, Qt::darkBlue)}},
            std::vector<Rect>{kWindow}, std::move(surface));
        // Records every delivery so that tests can check it happens exactly once.
        session_->setCompletion([this](std::optional<Rect> rect, std::optional<QImage> image) {
            deliveries_.push_back({rect, image});
        });
        session_->show();
    }

    // The session is dropped first, then posted DeferredDelete events run, so any panel left for
    // deferred deletion is destroyed here rather than carried into the next test.
    void TearDown() override {
        session_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // QTest mouse and key events go to the native window of the panel at that index.
    QWindow* window(std::size_t display) { return panels_->panels()[display]->windowHandle(); }
    // A global point as a position in a panel's window.
    QPoint in(std::size_t display, Point global) {
        // Subtracts the panel's native top-left. For example, global (200, 200) on the primary
        // becomes native (200, 400), and since that panel sits at native (0, 0) this is also its
        // local position.
        return desktop_.toNative(global) - panels_->panels()[display]->geometry().topLeft();
    }

    // Global rectangle of the only window: x 100..400 and y 100..300, which contains the point
    // (200, 200) used by the click tests.
    static constexpr Rect kWindow{100, 100, 300, 200};
    const FakeScreens desktop_ = screens();
    ScreenshotSelectionPanels* panels_ = nullptr;
    std::unique_ptr<ScreenshotSelectionSession> session_;
    std::vector<Delivery> deliveries_;
};

// Each panel sits on its display's frame. Its view fills the panel from the local origin, showing
// the display image converted to RGB32 under a crosshair cursor.
TEST_F(SelectionPanels, CoverEachDisplayExactlyWithItsFrozenImage) {
    const auto panels = panels_->panels();
    ASSERT_EQ(panels.size(), 2u);
    const Rect frames[] = {Rect(0, 0, 800, 600), Rect(-400, 600, 400, 300)};
    for (std::size_t index = 0; index < panels.size(); ++index) {
        EXPECT_TRUE(panels[index]->isVisible());
        EXPECT_EQ(panels[index]->frame(), frames[index]);
        EXPECT_EQ(panels[index]->geometry(), desktop_.toNative(frames[index]));
        ASSERT_NE(panels_->view(index), nullptr);
        EXPECT_EQ(panels_->view(index)->geometry(), QRect(QPoint(), panels[index]->size()));
        EXPECT_EQ(panels_->view(index)->snapshot(),
                  session_->displays()[index].image.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(panels_->view(index)->cursor().shape(), Qt::CrossCursor);
    }
}

// Hovering at (150, 150), inside kWindow, highlights it on both views, since the selection is one
// global rectangle shared by all views.
TEST_F(SelectionPanels, EveryViewShowsTheSameGlobalSelection) {
    session_->handle(ScreenshotSelectionEvent::mouseMoved, {150, 150});
    EXPECT_EQ(panels_->view(0)->globalSelection(), kWindow);
    EXPECT_EQ(panels_->view(1)->globalSelection(), kWindow);
    // A drag from (-100, 550) to (50, 650) spans native x -100..50 and y -50..50. Cut to the
    // primary, that is (0, 0, 50, 50). On the above-left panel, at native (-400, -300), it is x
    // 300..450 and y 250..350, which cut to 400 × 300 gives (300, 250, 100, 50).
    session_->handle(ScreenshotSelectionEvent::leftMouseDown, {-100, 550});
    session_->handle(ScreenshotSelectionEvent::leftMouseDragged, {50, 650});
    EXPECT_EQ(panels_->view(0)->globalSelection(), Rect(-100, 550, 150, 100));
    EXPECT_EQ(panels_->view(1)->globalSelection(), Rect(-100, 550, 150, 100));
    EXPECT_EQ(panels_->view(0)->localSelection(), QRect(0, 0, 50, 50));
    EXPECT_EQ(panels_->view(1)->localSelection(), QRect(300, 250, 100, 50));
}

// A press and release at one point is a click on kWindow. The delivered rect is the window, the
// image is its 300 × 200 crop at scale 1, and afterwards every panel is hidden.
TEST_F(SelectionPanels, AClickOnAWindowDeliversItAndTakesThePanelsDown) {
    const QPoint point = in(0, {200, 200});
    QTest::mouseMove(window(0), point);
    QTest::mousePress(window(0), Qt::LeftButton, {}, point);
    QTest::mouseRelease(window(0), Qt::LeftButton, {}, point);
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].rect, kWindow);
    ASSERT_TRUE(deliveries_[0].image);
    EXPECT_EQ(deliveries_[0].image->size(), QSize(300, 200));
    for (ScreenshotPanel* panel : panels_->panels()) EXPECT_FALSE(panel->isVisible());
}

TEST_F(SelectionPanels, ADragFromOneDisplayToTheOtherSpansBoth) {
    // Pixel centres: from the primary's pixel (20, 29) to the other display's pixel (300, 250).
    QTest::mousePress(window(0), Qt::LeftButton, {}, QPoint(20, 29));
    // The move goes to the second panel while the button is still held, so the gesture continues
    // across panels. The release point sets the far corner, not the move.
    QTest::mouseMove(window(1), QPoint(350, 280));
    QTest::mouseRelease(window(1), Qt::LeftButton, {}, QPoint(300, 250));
    ASSERT_EQ(deliveries_.size(), 1u);
    // Native x 20..-100 and y 29..-50, both end pixels included.
    EXPECT_EQ(deliveries_[0].rect, Rect(-100, 570, 121, 80));
    ASSERT_TRUE(deliveries_[0].image);
    const QImage& image = *deliveries_[0].image;
    EXPECT_EQ(image.size(), QSize(121, 80));
    // Top-left from the display above-left, bottom-right from the primary, the rest black.
    EXPECT_EQ(image.pixel(10, 10) | 0xff000000u, QColor(Qt::darkBlue).rgb());
    EXPECT_EQ(image.pixel(110, 70) | 0xff000000u, QColor(Qt::darkRed).rgb());
    EXPECT_EQ(image.pixel(110, 10) | 0xff000000u, qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(10, 70) | 0xff000000u, qRgb(0, 0, 0));
}

TEST_F(SelectionPanels, TheRightButtonCancels) {
    // A right press alone, with no release, ends the selection with neither a rectangle nor an
    // image.
    QTest::mousePress(window(1), Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].rect, std::nullopt);
    EXPECT_EQ(deliveries_[0].image, std::nullopt);
}

TEST_F(SelectionPanels, EscapeCancelsInAnyWindowOfTheApplicationAndOtherKeysAreSwallowed) {
    // Another window of the application with the keyboard focus.
    QLineEdit other;
    // The line edit is placed outside both panels' native areas and made the active, focused
    // window before any key is sent.
    other.setGeometry(1000, 100, 200, 30);
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &other);

    // Ordinary keys sent to either panel or to the other window, plus a middle click on a panel,
    // neither end the session nor type into the line edit.
    for (QWindow* target : {window(0), window(1), other.windowHandle()}) {
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(target, key);
        }
    }
    QTest::mouseClick(window(0), Qt::MiddleButton, {}, in(0, {200, 200}));
    EXPECT_TRUE(deliveries_.empty());
    EXPECT_FALSE(session_->isFinished());
    EXPECT_EQ(other.text(), QString());

    // Escape sent to the unrelated window still cancels. A second Escape delivers nothing more,
    // and once the session has finished the line edit receives typed text again.
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].rect, std::nullopt);
    QTest::keyClick(window(0), Qt::Key_Escape);
    EXPECT_EQ(deliveries_.size(), 1u);
    // Typing reaches the window again once the selection is over.
    QTest::keyClick(other.windowHandle(), Qt::Key_B);
    EXPECT_EQ(other.text(), QStringLiteral("b"));
}

TEST_F(SelectionPanels, TheReceiverMayDropTheSessionInsideTheDeliveredEvent) {
    // Each QPointer goes null when its panel is deleted, so these track the panels while the
    // session is destroyed from inside its own completion callback.
    std::vector<QPointer<ScreenshotPanel>> panels;
    for (ScreenshotPanel* panel : panels_->panels()) panels.emplace_back(panel);
    int deliveries = 0;
    session_->setCompletion([&](std::optional<Rect>, std::optional<QImage>) {
        ++deliveries;
        session_.reset();
    });
    const QPoint point = in(0, {200, 200});
    QWindow* target = window(0);
    QTest::mousePress(target, Qt::LeftButton, {}, point);
    QTest::mouseRelease(target, Qt::LeftButton, {}, point);
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(session_, nullptr);
    // The release that triggered the delivery is still being handled when the session is dropped;
    // the panels are checked for deletion only after deferred deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& panel : panels) EXPECT_TRUE(panel.isNull());
}

TEST_F(SelectionPanels, AfterTheSessionIsDroppedThePanelsGoAway) {
    std::vector<QPointer<ScreenshotPanel>> panels;
    for (ScreenshotPanel* panel : panels_->panels()) panels.emplace_back(panel);
    // Cancelling only hides the panels. They are destroyed only after the session itself is
    // dropped and deferred deletions have run.
    session_->cancel();
    for (const auto& panel : panels) {
        ASSERT_FALSE(panel.isNull());
        EXPECT_FALSE(panel->isVisible());
    }
    session_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& panel : panels) EXPECT_TRUE(panel.isNull());
}

}  // namespace
}  // namespace pilo
