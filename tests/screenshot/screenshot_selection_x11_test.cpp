/*
 * Drives a real screenshot selection session on the test X display with XTEST pointer and keyboard
 * input, and checks what the session delivers. The fixture replaces each display's captured image
 * with a pattern sized to that screen's native pixels. start() builds the panels and the session,
 * and each completion call is recorded in deliveries_. X effects such as mapping, grabs and hover
 * happen asynchronously, so the tests wait for them with waitUntil. Pointer coordinates are native
 * root pixels, and screens_.fromNative turns them into the session's Rects.
 */
#include "common/event_loop.h"
#include "fakes/geometry_printing.h"
#include "platform/linux/qt_screens.h"
#include "support/x_test_keyboard.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_selection_panels.h"
#include "screenshot/screenshot_selection_view.h"
#include "support/x_test_pointer.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using test::waitUntil;

constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kLetterA = 'a';

// Every pixel different, so a crop shows exactly which pixels it took.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red is x's low byte and green is y's low byte; blue packs x's high bits into its
            // upper nibble and y's into its lower one. For example, (300, 200) gives qRgb(44, 200,
            // 16), while (44, 200) gives qRgb(44, 200, 0).
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8)));
        }
    }
    return image;
}

// The arguments of one completion call; after a cancel, both are empty.
struct Delivery {
    std::optional<Rect> rect;
    std::optional<QImage> image;
};

// A real selection on panels over the test display, driven by XTEST like a user. The frozen image
// of each display is a pattern instead of a capture.
class SelectionOnX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        // When only the test list is asked for, the entry point creates a plain QCoreApplication
        // with no X connection, so there is nothing to drive.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            GTEST_SKIP() << "no X display";
        }
        ASSERT_TRUE(pointer_.isConnected());
        ASSERT_TRUE(keyboard_.isConnected());
        const auto screens = screens_.screens();
        ASSERT_FALSE(screens.empty());
        primary_ = screens.front().frame;
        for (const ScreenDescription& screen : screens) {
            const QRect native = screens_.toNative(screen.frame);
            // The pattern is sized in native pixels so that expectedImage can crop it with the
            // same native rectangles the pointer moves through, while the frame stays logical for
            // the session.
            displays_.push_back({screen.frame, pattern(native.width(), native.height())});
        }
        // Start away from the window offered for clicking.
        pointer_.moveTo(5, 5);
    }

    void TearDown() override {
        // The session goes first; delivering DeferredDelete events then lets any widgets it
        // scheduled for deletion go before the next test maps its own panels.
        session_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void start(std::vector<Rect> windowFrames = {}) {
        auto surface = std::make_unique<ScreenshotSelectionPanels>(screens_);
        // The session takes ownership of the surface, so panels_ is only an observer and is valid
        // while session_ lives.
        panels_ = surface.get();
        session_ = std::make_unique<ScreenshotSelectionSession>(displays_, std::move(windowFrames),
                                                                std::move(surface));
        session_->setCompletion([this](std::optional<Rect> rect, std::optional<QImage> image) {
            // Every call is appended, so a test can tell a second delivery from the first by the
            // size.
            deliveries_.push_back({rect, image});
        });
        session_->show();
        // show() returns before the server maps the windows; until every panel is viewable, XTEST
        // input would reach whatever lies beneath.
        ASSERT_TRUE(waitUntil([this] {
            for (ScreenshotPanel* panel : panels_->panels()) {
                if (!pointer_.state(static_cast<xcb_window_t>(panel->winId())).viewable) {
                    return false;
                }
            }
            return true;
        }));
    }

    bool delivered() {
        // False when waitUntil gives up before any completion arrives.
        return waitUntil([this] { return !deliveries_.empty(); });
    }

    // The primary display's pattern under a rectangle given in its native pixels.
    QImage expectedImage(const QRect& native) const { return displays_.front().image.copy(native); }

    QtScreens screens_;
    test::XTestPointer pointer_;
    test::XTestKeyboard keyboard_;
    Rect primary_;
    std::vector<ScreenshotDisplay> displays_;
    ScreenshotSelectionPanels* panels_ = nullptr;
    std::unique_ptr<ScreenshotSelectionSession> session_;
    std::vector<Delivery> deliveries_;
};

TEST_F(SelectionOnX11, PanelsCoverEachScreenExactlyAboveTheWindowManagerAndHoldTheInput) {
    start();
    const auto panels = panels_->panels();
    ASSERT_EQ(panels.size(), displays_.size());
    for (std::size_t index = 0; index < panels.size(); ++index) {
        const auto state = pointer_.state(static_cast<xcb_window_t>(panels[index]->winId()));
        const QRect expected = screens_.toNative(displays_[index].frame);
        // Override-redirect panels are neither placed nor restacked by the window manager, so
        // their geometry is exactly the screen's native frame.
        EXPECT_TRUE(state.overrideRedirect);
        EXPECT_EQ(QRect(state.x, state.y, state.width, state.height), expected);
    }
    EXPECT_TRUE(panels_->holdsKeyboard());
    EXPECT_TRUE(panels_->holdsPointer());
    EXPECT_TRUE(pointer_.keyboardIsGrabbed());
    EXPECT_TRUE(pointer_.pointerIsGrabbed());

    session_->close();
    // The server releases the grabs asynchronously after close(), hence the wait before checking
    // them and the mapping.
    EXPECT_TRUE(waitUntil(
        [this] { return !pointer_.keyboardIsGrabbed() && !pointer_.pointerIsGrabbed(); }));
    for (ScreenshotPanel* panel : panels) {
        EXPECT_FALSE(pointer_.state(static_cast<xcb_window_t>(panel->winId())).viewable);
    }
}

TEST_F(SelectionOnX11, ADragDeliversTheDraggedRectangleAndItsPixels) {
    start();
    pointer_.moveTo(300, 200);
    pointer_.press();
    pointer_.moveTo(320, 230);
    pointer_.moveTo(520, 420);
    // The session must be dragging before the last move, so the release ends a drag and is not
    // taken as a click.
    ASSERT_TRUE(waitUntil([this] { return session_->isDragging(); }));
    pointer_.moveTo(700, 500);
    pointer_.release();
    ASSERT_TRUE(delivered());
    ASSERT_EQ(deliveries_.size(), 1u);

    // From the pressed pixel to the released one, both included.
    const QRect native(300, 200, 401, 301);
    EXPECT_EQ(deliveries_[0].rect, screens_.fromNative(native));
    ASSERT_TRUE(deliveries_[0].image);
    EXPECT_EQ(deliveries_[0].image->convertToFormat(QImage::Format_RGB32), expectedImage(native));
    // A delivery also ends the session's keyboard grab.
    EXPECT_FALSE(pointer_.keyboardIsGrabbed());
}

TEST_F(SelectionOnX11, HoveringHighlightsAWindowAndAClickSelectsIt) {
    const QRect nativeWindow(1000, 400, 400, 300);
    const Rect window = screens_.fromNative(nativeWindow);
    start({window});
    // (1100, 500) lies inside the native window 1000..1399 × 400..699, so hovering there alone
    // highlights it.
    pointer_.moveTo(1100, 500);
    ASSERT_TRUE(waitUntil([&] { return session_->selection() == window; }));
    // Every panel's view shows the same global selection, whichever screen holds the pointer.
    for (ScreenshotPanel* panel : panels_->panels()) {
        auto* view = static_cast<ScreenshotSelectionView*>(panel->contentView());
        EXPECT_EQ(view->globalSelection(), window);
    }
    pointer_.moveTo(100, 900);
    ASSERT_TRUE(waitUntil([&] { return session_->selection() == Rect(); }));

    // A click on the desktop selects nothing and the session goes on.
    pointer_.press();
    pointer_.release();
    pointer_.moveTo(1102, 503);
    ASSERT_TRUE(waitUntil([&] { return session_->selection() == window; }));
    EXPECT_TRUE(deliveries_.empty());

    // A move of 4 × 3 pixels between press and release still counts as a click on the window, so
    // the window is delivered rather than a tiny dragged rectangle.
    pointer_.press();
    pointer_.moveTo(1104, 506);
    pointer_.release();
    ASSERT_TRUE(delivered());
    EXPECT_EQ(deliveries_[0].rect, window);
    ASSERT_TRUE(deliveries_[0].image);
    EXPECT_EQ(deliveries_[0].image->convertToFormat(QImage::Format_RGB32),
              expectedImage(nativeWindow));
}

TEST_F(SelectionOnX11, AWindowPoppingUpAboveThePanelsDoesNotTakeTheClick) {
    const QRect nativeWindow(1000, 400, 400, 300);
    const Rect window = screens_.fromNative(nativeWindow);
    start({window});
    // Above the panels, right where the user clicks.
    pointer_.createWindow(900, 350, 600, 400, true);
    pointer_.moveTo(1100, 500);
    pointer_.press();
    pointer_.release();
    ASSERT_TRUE(delivered());
    EXPECT_EQ(deliveries_[0].rect, window);
}

TEST_F(SelectionOnX11, EscapeCancelsWhileAnotherWindowHasTheFocus) {
    const xcb_window_t other = pointer_.createWindow(1200, 700, 300, 200);
    pointer_.focus(other);
    start();
    // Another application takes the focus while the panels are up.
    pointer_.focus(other);
    ASSERT_EQ(pointer_.focusedWindow(), other);

    // The letter first: it must neither cancel nor deliver, so exactly one delivery follows, from
    // Escape.
    keyboard_.click(kLetterA, {});
    keyboard_.click(kEscape, {});
    ASSERT_TRUE(delivered());
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].rect, std::nullopt);
    EXPECT_EQ(deliveries_[0].image, std::nullopt);
}

TEST_F(SelectionOnX11, TheRightButtonCancels) {
    start();
    pointer_.moveTo(600, 600);
    // Button 3 is the right button.
    pointer_.press(3);
    pointer_.release(3);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(deliveries_[0].rect, std::nullopt);
}

}  // namespace
}  // namespace pilo
