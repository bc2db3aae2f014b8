/*
 * Renders the selection view and the backdrop offscreen with QWidget::render over two fake
 * screens, and checks single pixels against the flat frozen colour, its shaded form and the
 * selection green. Global rectangles have their origin at the bottom left with y growing upward,
 * while each view's local pixels start at its top left. The tests pin that mapping, the two-pixel
 * inner border, clipping to one display, when the top-left hint is drawn, and how the backdrop
 * swallows input.
 */
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"
#include "screenshot/screenshot_backdrop.h"
#include "screenshot/screenshot_selection_view.h"
#include "screenshot/screenshot_shade.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pilo {
namespace {

using test::FakeScreens;

// An 800 × 600 primary display and a 400 × 300 one to its right, bottom edges aligned.
FakeScreens twoScreens() {
    // Both rectangles in each entry are equal, so native and logical coordinates coincide in these
    // tests. A y of 0 for both screens puts their bottom edges level.
    return FakeScreens({{Rect(0, 0, 800, 600), Rect(0, 0, 800, 600), 1, "left"},
                        {Rect(800, 0, 400, 300), Rect(800, 0, 400, 300), 1, "right"}});
}

const QRgb kFrozen = qRgb(200, 100, 50);

QImage frozen(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kFrozen);
    return image;
}

QImage rendered(QWidget& view) {
    QImage image(view.size(), QImage::Format_RGB32);
    // Magenta shows through wherever the view paints nothing, and none of the three looks accepts
    // it.
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

// Compares each channel separately, allowing for rounding when the shade is blended.
bool near(QRgb actual, QRgb expected, int tolerance = 2) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The frozen colour under the 0.6 black shade.
const QRgb kShaded = qRgb(80, 40, 20);
const QRgb kGreen = kScreenshotSelectionGreen.rgb();

enum class Look { clear, shaded, border };

void expectLook(const QImage& image, int x, int y, Look look) {
    SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
    const QRgb pixel = image.pixel(x, y);
    switch (look) {
        case Look::clear:
            // The alpha byte is forced on, so only the colour channels are compared.
            EXPECT_EQ(pixel | 0xff000000u, kFrozen);
            break;
        case Look::shaded:
            // Shading keeps 0.4 of each channel: 200, 100 and 50 become 80, 40 and 20, and
            // blending may round these by a step or two.
            EXPECT_TRUE(near(pixel, kShaded)) << std::hex << pixel;
            break;
        case Look::border:
            EXPECT_EQ(pixel | 0xff000000u, kGreen);
            break;
    }
}

TEST(ScreenshotSelectionView, ShadesAllButTheSelectionAndFramesItInsideWithGreen) {
    FakeScreens screens = twoScreens();
    ScreenshotSelectionView view(screens, Rect(0, 0, 800, 600), frozen(800, 600));
    // Global (300, 100)–(500, 180): in the view's top-left pixels x 300..499, y 420..499.
    view.setGlobalSelection(Rect(300, 100, 200, 80));
    // Local y = 600 − (100 + 80) = 420; x is unchanged because the display starts at global x 0.
    ASSERT_EQ(view.localSelection(), QRect(300, 420, 200, 80));
    const QImage image = rendered(view);

    const int middleY = 460;
    const int middleX = 400;
    // Across the selection horizontally: shade, two border columns, clear, two border, shade.
    expectLook(image, 299, middleY, Look::shaded);
    // The border lies inside the selection: columns 300–301 and 498–499, and rows 420–421 and
    // 498–499 further down.
    expectLook(image, 300, middleY, Look::border);
    expectLook(image, 301, middleY, Look::border);
    expectLook(image, 302, middleY, Look::clear);
    expectLook(image, 400, middleY, Look::clear);
    expectLook(image, 497, middleY, Look::clear);
    expectLook(image, 498, middleY, Look::border);
    expectLook(image, 499, middleY, Look::border);
    expectLook(image, 500, middleY, Look::shaded);
    // And vertically.
    expectLook(image, middleX, 419, Look::shaded);
    expectLook(image, middleX, 420, Look::border);
    expectLook(image, middleX, 421, Look::border);
    expectLook(image, middleX, 422, Look::clear);
    expectLook(image, middleX, 497, Look::clear);
    expectLook(image, middleX, 498, Look::border);
    expectLook(image, middleX, 499, Look::border);
    expectLook(image, middleX, 500, Look::shaded);
    // Far from both.
    expectLook(image, 700, 300, Look::shaded);
    expectLook(image, 10, 590, Look::shaded);
}

TEST(ScreenshotSelectionView, WithoutSelectionEverythingIsShadedAndNothingIsGreen) {
    FakeScreens screens = twoScreens();
    ScreenshotSelectionView view(screens, Rect(0, 0, 800, 600), frozen(800, 600));
    const QImage image = rendered(view);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            // The hint's text is drawn over the shade, so its box is left out.
            if (view.hintRect().contains(x, y)) continue;
            ASSERT_TRUE(near(image.pixel(x, y), kShaded)) << x << ", " << y;
        }
    }
}

TEST(ScreenshotSelectionView, ASelectionReachingIntoAnotherDisplayIsClearOnlyOverThisOne) {
    FakeScreens screens = twoScreens();
    // The right display: global x 800..1200, y 0..300; a selection from x 700 to 900, y 150..250.
    ScreenshotSelectionView view(screens, Rect(800, 0, 400, 300), frozen(400, 300));
    // Clipped to this display, the selection becomes global x 800..900; locally that is x 0..100
    // and y = 300 − (150 + 100) = 50.
    view.setGlobalSelection(Rect(700, 150, 200, 100));
    ASSERT_EQ(view.localSelection(), QRect(0, 50, 100, 100));
    const QImage image = rendered(view);
    expectLook(image, 50, 100, Look::clear);
    expectLook(image, 150, 100, Look::shaded);
    expectLook(image, 50, 20, Look::shaded);
    // Its left edge is the display's edge: the border is drawn there.
    expectLook(image, 0, 100, Look::border);
    expectLook(image, 98, 100, Look::border);
}

// A 1600 × 1200 image in an 800 × 600 view is halved, so the red left half fills points 0..399.
TEST(ScreenshotSelectionView, PaintsTheFrozenImageScaledToItsBounds) {
    FakeScreens screens = twoScreens();
    // A scale-2 image: four pixels per point, the left half red and the right half blue.
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 800, 1200, Qt::red);
    ScreenshotSelectionView view(screens, Rect(0, 0, 800, 600), image);
    // With the whole display selected nothing is shaded, so the colours can be compared exactly.
    view.setGlobalSelection(Rect(0, 0, 800, 600));
    const QImage shown = rendered(view);
    EXPECT_EQ(shown.pixel(200, 300) | 0xff000000u, qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(600, 300) | 0xff000000u, qRgb(0, 0, 255));
}

// Only pixels above 235 in all channels count; the frozen, shaded and green colours never reach
// that, so any hit is the hint's text.
bool hasWhiteText(const QImage& image, const QRectF& area) {
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235) return true;
        }
    }
    return false;
}

struct HintCase {
    const char* name;
    // In the view's top-left pixels; converted to global for the 800 × 600 primary display.
    QRect selection;
    // Whether the hint is expected for this selection.
    bool shown;
};

// Lets gtest name each parameter by its case name in test names and failure messages.
void PrintTo(const HintCase& c, std::ostream* out) {
    *out << c.name;
}

class SelectionHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(SelectionHint, IsDrawnInWhiteNearTheTopLeftUnlessTheSelectionCoversIt) {
    FakeScreens screens = twoScreens();
    ScreenshotSelectionView view(screens, Rect(0, 0, 800, 600), frozen(800, 600));
    const QRect local = GetParam().selection;
    // An empty rectangle stands for no selection, so none is set; otherwise the local rectangle
    // must survive the trip through global coordinates unchanged.
    if (!local.isEmpty()) view.setGlobalSelection(screens.fromNative(local));
    ASSERT_EQ(view.localSelection(), local);

    const QRectF hint = view.hintRect();
    // The line box ends 48 pixels below the top, 24 from the left, in the 17-pixel font.
    EXPECT_EQ(hint.left(), 24);
    EXPECT_EQ(hint.bottom(), 48);
    EXPECT_GT(hint.width(), 17 * 10);
    EXPECT_LT(hint.height(), 40);

    EXPECT_EQ(view.showsHint(), GetParam().shown);
    EXPECT_EQ(hasWhiteText(rendered(view), hint), GetParam().shown);
}

// The hint box ends at y 48, so a selection from y 49 leaves it visible, while (150, 40, 60, 60)
// overlaps its right end and hides it.
INSTANTIATE_TEST_SUITE_P(
    Selections, SelectionHint,
    ::testing::Values(HintCase{"no selection", QRect(), true},
                      HintCase{"a selection far from the corner", QRect(400, 300, 200, 200), true},
                      HintCase{"a selection just below the hint", QRect(0, 49, 400, 200), true},
                      HintCase{"a selection right of the hint", QRect(600, 0, 100, 100), true},
                      HintCase{"the whole display", QRect(0, 0, 800, 600), false},
                      HintCase{"a window under the top-left corner", QRect(0, 0, 300, 200), false},
                      HintCase{"a small selection over the hint's end", QRect(150, 40, 60, 60),
                               false}));

TEST(ScreenshotBackdrop, ShowsTheFrozenImageShadedExceptTheSelectionWithoutFrameOrHint) {
    FakeScreens screens = twoScreens();
    ScreenshotBackdrop backdrop(screens, Rect(0, 0, 800, 600), frozen(800, 600));
    backdrop.setSelection(Rect(300, 100, 200, 80));
    const QImage image = rendered(backdrop);
    // Pixels such as (300, 460) and (302, 420), which carry the view's green border, are clear
    // here, because the backdrop draws no frame.
    expectLook(image, 300, 460, Look::clear);
    expectLook(image, 302, 420, Look::clear);
    expectLook(image, 400, 460, Look::clear);
    expectLook(image, 499, 499, Look::clear);
    expectLook(image, 299, 460, Look::shaded);
    expectLook(image, 400, 500, Look::shaded);
    EXPECT_FALSE(hasWhiteText(image, QRectF(0, 0, 800, 60)));

    // Without a frozen image, the backdrop paints black.
    ScreenshotBackdrop blank(screens, Rect(800, 0, 400, 300), QImage());
    const QImage black = rendered(blank);
    EXPECT_EQ(black.pixel(200, 150) | 0xff000000u, qRgb(0, 0, 0));
}

// A parent that sees every press its child lets through.
class PressRecorder : public QWidget {
  public:
    // Counts the presses that propagate up from the child.
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(ScreenshotBackdrop, SwallowsEveryPressAndWheelTurn) {
    FakeScreens screens = twoScreens();
    // The plain widget runs first as a control, showing that presses and wheel turns do propagate
    // when nothing swallows them.
    for (const bool isBackdrop : {false, true}) {
        PressRecorder parent;
        parent.resize(800, 600);
        QWidget* child = isBackdrop ? static_cast<QWidget*>(new ScreenshotBackdrop(
                                          screens, Rect(0, 0, 800, 600), frozen(800, 600), &parent))
                                    : new QWidget(&parent);
        child->setGeometry(0, 0, 800, 600);
        // Three buttons, so three presses reach the parent of a plain widget.
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(child, button, {}, QPoint(100, 100));
            QTest::mouseRelease(child, button, {}, QPoint(100, 100));
        }
        // One notch upward on the vertical axis, with no buttons held.
        QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(child, &wheel);
        // A plain widget lets them through: the check itself can fail.
        EXPECT_EQ(parent.presses, isBackdrop ? 0 : 3);
        EXPECT_EQ(wheel.isAccepted(), isBackdrop);
    }
}

}  // namespace
}  // namespace pilo
