// The handle's window and its pointer handling, on the offscreen platform.
#include "folding/folded_panel.h"

#include "fakes/fake_clock.h"
#include "fakes/fake_desktop_input.h"
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"
#include "folding/folded_handle.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// The blue square spans 8 to 55, so a pixel near the centre of the drawn icon is pure blue and the
// margins stay clear.
QImage blueSquare() {
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 8; y < 56; ++y)
        for (int x = 8; x < 56; ++x) icon.setPixel(x, y, qRgb(0, 0, 255));
    return icon;
}

// Panels are made by build() rather than in the constructor, so a test can set desktop flags first
// and the compositor test can make a fresh panel on each pass.
class FoldedPanelTest : public ::testing::Test {
  protected:
    void build() {
        panel = std::make_unique<FoldedPanel>(
            screens, desktop, clock, blueSquare(),
            FoldingPalette{Qt::black, Qt::white, Qt::gray, QColor(148, 112, 95)});
        handle = panel->handle();
        // The callbacks only count or record, so tests read expands, quits and drags to learn what
        // the pointer did.
        handle->expand = [this] { ++expands; };
        handle->drag = [this](const Rect& frame, bool finished) {
            drags.emplace_back(frame, finished);
        };
        handle->quit = [this] { ++quits; };
        panel->setAppearance(DockEdge::right);
        // 1894 + 26 = 1920 puts the strip on the right edge of the 1920-wide screen.
        panel->setFrame(Rect(1894, 400, 26, 64));
        panel->orderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    test::FakeScreens screens{
        {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}}};
    test::FakeDesktopInput desktop;
    test::FakeClock clock;
    std::unique_ptr<FoldedPanel> panel;
    FoldedHandle* handle = nullptr;
    int expands = 0;
    int quits = 0;
    std::vector<std::pair<Rect, bool>> drags;
};

TEST_F(FoldedPanelTest, AFramelessWindowAboveOthersThatNeverTakesTheFocus) {
    build();
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("墨舟 · 已折叠"));
    EXPECT_EQ(panel->frame(), Rect(1894, 400, 26, 64));
    // frame() is in upward-y system space and geometry() flips it: 1080 − (400 + 64) = 616.
    EXPECT_EQ(panel->geometry(), QRect(1894, 616, 26, 64)) << "the top-left space of the toolkit";
    EXPECT_EQ(handle->toolTip(), QStringLiteral("墨舟 · 点击展开，拖动移动"));
    EXPECT_EQ(handle->accessibleName(), QStringLiteral("墨舟，点击展开"));
    // Announcing an update changes both the tooltip and the accessible name.
    handle->setUpdateAvailable(true);
    EXPECT_EQ(handle->toolTip(), QStringLiteral("墨舟 · 更新已准备好，点击展开安装"));
    EXPECT_EQ(handle->accessibleName(), QStringLiteral("墨舟，有可安装更新，点击展开"));
}

// Before its first placement the panel has the toolkit's default size, which is no handle's:
// it reports no frame, and what the suite publishes falls back to the free icon.
TEST_F(FoldedPanelTest, UntilPlacedThePanelHasNoFrame) {
    // This panel is built without build(), so it is never placed, and frame() reports an empty
    // Rect until setFrame.
    FoldedPanel unplaced(screens, desktop, clock, blueSquare(),
                         FoldingPalette{Qt::black, Qt::white, Qt::gray, QColor(148, 112, 95)});
    EXPECT_EQ(unplaced.frame(), Rect());
    unplaced.setFrame(Rect(0, 500, 48, 48));
    EXPECT_EQ(unplaced.frame(), Rect(0, 500, 48, 48));
}

TEST_F(FoldedPanelTest, TheStripReadsTheNameStackedOnTheSidesAndTheIconHasNoLabel) {
    build();
    const struct {
        std::optional<DockEdge> edge;
        QString label;
    } cases[] = {{DockEdge::left, QStringLiteral("墨\n舟")},
                 {DockEdge::right, QStringLiteral("墨\n舟")},
                 {DockEdge::top, QStringLiteral("墨舟")},
                 {DockEdge::bottom, QStringLiteral("墨舟")}};
    // Side strips stack the name one character per line, while top and bottom strips keep it on
    // one line.
    for (const auto& c : cases) {
        panel->setAppearance(c.edge);
        EXPECT_EQ(handle->labelText(), c.label);
    }
    // The free icon shows the picture, not the strip's colour.
    panel->setAppearance(std::nullopt);
    panel->setFrame(Rect(500, 500, 48, 48));
    // (24, 24) is the centre of the 48 × 48 icon, which falls inside the blue square wherever the
    // 64-point picture is scaled.
    const QImage shown = handle->grab().toImage();
    EXPECT_EQ(shown.pixelColor(24, 24), QColor(0, 0, 255));
    EXPECT_EQ(handle->accessibleDescription(), QStringLiteral("墨舟图标，点击展开"));
}

TEST_F(FoldedPanelTest, WithoutACompositorTheRoundedOutlineIsCutOutInsteadOfTranslucent) {
    // build() runs in each pass, so each compositor setting gets a fresh panel.
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "compositor" : "no compositor");
        desktop.compositingOn = compositing;
        build();
        EXPECT_EQ(panel->testAttribute(Qt::WA_TranslucentBackground), compositing);
        EXPECT_EQ(panel->isCutOut(), !compositing);
        const QRegion mask = panel->mask();
        if (compositing) {
            EXPECT_TRUE(mask.isEmpty());
        } else {
            // Mask points are in the panel's own top-left space: (13, 32) is the middle of the 26
            // × 64 strip, and (0, 0) and (25, 63) are opposite corners.
            EXPECT_TRUE(mask.contains(QPoint(13, 32)));
            EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the corners are cut";
            EXPECT_FALSE(mask.contains(QPoint(25, 63)));
            // What remains is the strip's colour up to the outline: no half-covered pixel.
            const QImage shown = panel->grab().toImage();
            // Points one pixel in from a corner are checked only if the mask keeps them. Any that
            // stay must be the exact strip colour, which shows the cut edge has no blended pixels.
            for (const QPoint& p : {QPoint(2, 1), QPoint(1, 2), QPoint(24, 62)}) {
                if (mask.contains(p)) {
                    EXPECT_EQ(shown.pixelColor(p), QColor(148, 112, 95)) << p.x() << "," << p.y();
                }
            }
        }
        // A compositor that goes away later: the panel is cut out from then on.
        desktop.compositingOn = false;
        panel->orderFront();
        EXPECT_TRUE(panel->isCutOut());
        EXPECT_FALSE(panel->mask().isEmpty());
    }
}

TEST_F(FoldedPanelTest, AClickUnfoldsAFourPointMoveDragsAndTheRightButtonOffersQuit) {
    build();
    const QPoint middle(13, 32);
    // Less than four points, released inside: a click.
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(panel->isDragging());
    QTest::mouseMove(handle, middle + QPoint(0, 3));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(0, 3));
    EXPECT_FALSE(panel->isDragging());
    EXPECT_EQ(expands, 1);
    EXPECT_TRUE(drags.empty());

    // Released outside after a short move: nothing.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(24, 2));
    QTest::mouseMove(handle, QPoint(27, 2));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(27, 2));
    EXPECT_EQ(expands, 1);
    EXPECT_TRUE(drags.empty());

    // Four points up: a drag to the end, in system coordinates (y grows upwards).
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle + QPoint(0, -4));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(-10, -4));
    EXPECT_EQ(expands, 1);
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[0], std::make_pair(Rect(1894, 404, 26, 64), false));
    EXPECT_EQ(drags[1], std::make_pair(Rect(1884, 404, 26, 64), true));

    // The right button neither drags nor clicks; its menu offers to quit.
    drags.clear();
    // The right button does not enter the dragging state, so a 10-point move while it is held
    // reports nothing.
    QTest::mousePress(handle, Qt::RightButton, {}, middle);
    EXPECT_FALSE(panel->isDragging());
    QTest::mouseMove(handle, middle + QPoint(0, 10));
    QTest::mouseRelease(handle, Qt::RightButton, {}, middle + QPoint(0, 10));
    EXPECT_EQ(expands, 1);
    EXPECT_TRUE(drags.empty());
    // The context menu event is sent directly, and the open menu is then found as the handle's
    // visible QMenu child.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, middle, handle->mapToGlobal(middle));
    QApplication::sendEvent(handle, &menuEvent);
    QMenu* menu = nullptr;
    for (QMenu* shown : handle->findChildren<QMenu*>()) {
        if (shown->isVisible()) menu = shown;
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("退出墨舟"));
    menu->actions().front()->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(expands, 1);
}

TEST_F(FoldedPanelTest, TheMagnetHighlightTurnsTheVortexUnlessMotionIsReduced) {
    build();
    // The highlight sets a 1.5 border and starts the orbit; clearing it removes both.
    panel->highlight(true);
    EXPECT_TRUE(handle->highlighted());
    EXPECT_EQ(handle->borderWidth(), 1.5);
    EXPECT_TRUE(handle->orbiting());
    panel->highlight(false);
    EXPECT_FALSE(handle->highlighted());
    EXPECT_EQ(handle->borderWidth(), 0);
    EXPECT_FALSE(handle->orbiting());

    // With reduced motion the highlight still shows but never orbits, and pullIn does not start
    // the orbit either.
    desktop.reduceMotionOn = true;
    panel->highlight(true);
    EXPECT_TRUE(handle->highlighted());
    EXPECT_FALSE(handle->orbiting()) << "a still vortex";
    handle->pullIn();
    EXPECT_TRUE(handle->highlighted());
    EXPECT_FALSE(handle->orbiting());

    // The link flash: a border for a moment, then nothing.
    handle->pulseLink();
    EXPECT_FALSE(handle->highlighted());
    EXPECT_EQ(handle->borderWidth(), 1.5);
    // The flash ends between 600 and 700 ms after it starts.
    clock.advance(600ms);
    EXPECT_EQ(handle->borderWidth(), 1.5);
    clock.advance(100ms);
    EXPECT_EQ(handle->borderWidth(), 0);
}

}  // namespace
}  // namespace pilo
