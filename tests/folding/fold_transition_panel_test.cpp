// The panel the fold is drawn in, on a fake clock: it covers the flight, draws the window's
// picture where the flight says, stops drawing when the flight is over and hides on tear-down.
#include "folding/fold_transition_panel.h"

#include "fakes/fake_clock.h"
#include "fakes/fake_screens.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using namespace std::chrono_literals;

class TransitionPanel : public ::testing::Test {
  protected:
    TransitionPanel() {
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::blue);
        window.setPalette(palette);
        window.setGeometry(screens.toNative(Rect(200, 300, 400, 150)));
    }

    // The panel as drawn now, in its own pixels.
    QImage drawn() {
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    test::FakeScreens screens{
        {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}}};
    test::FakeClock clock;
    QWidget window;
    FoldTransitionPanel panel{window, screens, clock};
};

TEST_F(TransitionPanel, NoPictureOfAHiddenWindow) {
    EXPECT_FALSE(panel.takeWindowSnapshot());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(panel.takeWindowSnapshot());
    EXPECT_FALSE(panel.image().isNull());
}

TEST_F(TransitionPanel, DrawsTheFlightOnTheClockAndHidesWhenTornDown) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(panel.takeWindowSnapshot());
    const FoldFlight flight(Rect(200, 300, 400, 150), Rect(1894, 343, 26, 64));
    panel.play(flight);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(panel.geometry(), screens.toNative(flight.panelFrame()));

    // At the start the picture covers the window's place.
    const QPoint windowCentre(36 + 200, flight.panelFrame().height() - 36 - 75);
    EXPECT_EQ(drawn().pixelColor(windowCentre), QColor(Qt::blue));
    clock.advance(390ms);
    EXPECT_TRUE(panel.isPlaying());
    EXPECT_NE(drawn().pixelColor(windowCentre).alpha(), 255) << "it has moved on";
    clock.advance(1000ms);
    EXPECT_EQ(clock.pendingCount(), 0u) << "no frames once the flight is over";
    EXPECT_EQ(drawn().pixelColor(windowCentre).alpha(), 0);

    panel.tearDown();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isPlaying());
    panel.tearDown();  // nothing plays: harmless
}

// The picture is the window's own area; the title bar above it is the window manager's, so the
// part of the frame it takes stays clear and the window's area keeps its place in the frame.
TEST_F(TransitionPanel, ThePictureKeepsTheWindowsPlaceInItsFrame) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(panel.takeWindowSnapshot());
    EXPECT_EQ(panel.image().size(), window.size() * window.devicePixelRatio());
    // The frame: a 30-point title bar above the window.
    const FoldFlight flight(Rect(200, 300, 400, 180), Rect(1894, 343, 26, 64));
    panel.play(flight);
    const int frameTop = int(flight.panelFrame().height() - 36 - 180);
    const QImage start = drawn();
    EXPECT_EQ(start.pixelColor(36 + 200, frameTop + 15).alpha(), 0) << "the title bar's place";
    EXPECT_EQ(start.pixelColor(36 + 200, frameTop + 32), QColor(Qt::blue)) << "the window's top";
    EXPECT_EQ(start.pixelColor(36 + 200, frameTop + 178), QColor(Qt::blue));
    EXPECT_EQ(start.pixelColor(36 + 2, frameTop + 105), QColor(Qt::blue)) << "its left edge";
    panel.tearDown();
}

}  // namespace
}  // namespace pilo
