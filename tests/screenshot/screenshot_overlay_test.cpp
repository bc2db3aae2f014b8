// The overlay's panels, bar and buttons, and what its copy actions put on the clipboard.
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"
#include "screenshot/screenshot_backdrop.h"
#include "screenshot/screenshot_canvas.h"
#include "screenshot/screenshot_overlay_layout.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_translation_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using test::FakeScreens;

// The primary display and one left of it at negative coordinates, scale 2.
FakeScreens screens() {
    // The primary is visible up to y 570, 30 points short of its height. The left screen starts at
    // x −400, and its visible frame equals its frame.
    return FakeScreens({{Rect(0, 0, 800, 600), Rect(0, 0, 800, 570), 1, "primary"},
                        {Rect(-400, 100, 400, 300), Rect(-400, 100, 400, 300), 2, "left"}});
}

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The second display's 800 × 600 image covers a 400 × 300 frame, two pixels per point, matching
// the left screen's scale.
std::vector<ScreenshotDisplay> displays() {
    return {{Rect(0, 0, 800, 600), filled(800, 600, QColor(20, 90, 160))},
            {Rect(-400, 100, 400, 300), filled(800, 600, QColor(160, 90, 20))}};
}

const Rect kSelection(100, 200, 300, 60);

// Bounds are fractions of the selection with y rising upwards. The first line spans 0.55–0.95,
// pixel rows 3–27 of 60 counted from the top; the second spans rows 33–57.
std::vector<ScreenshotLine> twoLines() {
    return {{"你好", Rect(0.05, 0.55, 0.9, 0.4), QColor(250, 250, 250), QColor(10, 10, 10)},
            {"世界", Rect(0.05, 0.05, 0.9, 0.4), QColor(20, 20, 20), QColor(240, 240, 240)}};
}

class ScreenshotOverlayTest : public testing::Test {
  protected:
    FakeScreens desktop = screens();
    // One pixel per point of the 300 × 60 selection, in the first display's colour, standing for
    // the captured picture.
    QImage original = filled(300, 60, QColor(20, 90, 160));
    // Members are built in declaration order, so desktop and original exist before overlay is
    // constructed from them.
    ScreenshotTranslationOverlay overlay{desktop, kSelection, displays(), original};
    int dismissals = 0;

    void SetUp() override {
        // Set before show, so every dismissal during a test is counted.
        overlay.onDismiss = [this] { ++dismissals; };
        overlay.show();
    }
};

TEST_F(ScreenshotOverlayTest, CoversEveryScreenAndPutsTheBarBesideTheSelection) {
    ASSERT_EQ(overlay.backdrops().size(), 2u);
    EXPECT_EQ(overlay.backdrop(), overlay.backdrops()[0]);
    EXPECT_EQ(overlay.backdrops()[0]->frame(), Rect(0, 0, 800, 600));
    EXPECT_EQ(overlay.backdrops()[1]->frame(), Rect(-400, 100, 400, 300));
    for (ScreenshotPanel* backdrop : overlay.backdrops()) {
        auto* view = static_cast<ScreenshotBackdrop*>(backdrop->contentView());
        EXPECT_EQ(view->selection(), kSelection);
        EXPECT_FALSE(view->snapshot().isNull());
        // The backdrops and the translation panel take no keyboard focus, and the panel lets input
        // pass through; only the bar takes focus.
        EXPECT_FALSE(backdrop->acceptsKeyboardFocus());
    }
    EXPECT_EQ(overlay.panel()->frame(), kSelection);
    EXPECT_TRUE(overlay.panel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_FALSE(overlay.panel()->acceptsKeyboardFocus());
    // 4 points above the selection's top (200 + 60 + 4 = 264), 34 high, ending at 298, well under
    // the primary's 570.
    EXPECT_EQ(overlay.controls()->frame(), Rect(100, 264, 360, 34));
    EXPECT_TRUE(overlay.controls()->acceptsKeyboardFocus());
    EXPECT_EQ(overlay.displayLayout().size(), 2u);
}

TEST_F(ScreenshotOverlayTest, ButtonsFollowTheRunFromRecognitionToTranslation) {
    // Straight after construction the heading shows the recognising message. Only the copy-image
    // button is enabled, since an image exists but no text does yet.
    EXPECT_EQ(overlay.heading()->text(), QStringLiteral("正在识别…"));
    EXPECT_FALSE(overlay.isHeadingError());
    EXPECT_FALSE(overlay.copyButton()->isEnabled());
    EXPECT_FALSE(overlay.copySourceButton()->isEnabled());
    EXPECT_TRUE(overlay.copyImageButton()->isEnabled());
    EXPECT_FALSE(overlay.toggleButton()->isEnabled());
    EXPECT_EQ(overlay.toggleButton()->text(), QStringLiteral("隐藏译文"));
    EXPECT_EQ(overlay.closeButton()->toolTip(), QStringLiteral("关闭截屏"));
    EXPECT_EQ(overlay.copyImageButton()->toolTip(), QStringLiteral("复制截图到剪贴板"));

    // Setting lines gives a source joined by newlines and enables copying it. A later status
    // update without translations still leaves copying the translation disabled.
    overlay.setLines(twoLines());
    EXPECT_EQ(overlay.source(), QStringLiteral("你好\n世界"));
    EXPECT_TRUE(overlay.copySourceButton()->isEnabled());
    overlay.update(QStringLiteral("正在翻译…"), false, false);
    EXPECT_FALSE(overlay.copyButton()->isEnabled());

    // Arriving translations fill the heading's tooltip and the translation text, and enable the
    // copy and toggle buttons.
    overlay.updateLines({"Hello", "World"});
    EXPECT_EQ(overlay.heading()->text(), QStringLiteral("翻译完成"));
    EXPECT_EQ(overlay.heading()->toolTip(), QStringLiteral("Hello\nWorld"));
    EXPECT_EQ(overlay.translation(), QStringLiteral("Hello\nWorld"));
    EXPECT_TRUE(overlay.copyButton()->isEnabled());
    EXPECT_TRUE(overlay.toggleButton()->isEnabled());

    // An error drops what was painted and shows in red.
    overlay.update(QStringLiteral("服务暂时不可用，请稍后重试。"), false, true);
    EXPECT_TRUE(overlay.isHeadingError());
    EXPECT_TRUE(overlay.translation().isEmpty());
    EXPECT_TRUE(overlay.canvas()->translations().isEmpty());
    EXPECT_EQ(overlay.canvas()->lines().size(), 2u);
    EXPECT_FALSE(overlay.copyButton()->isEnabled());
    EXPECT_FALSE(overlay.toggleButton()->isEnabled());
}

// The message is read whole: the bar grows to hold it on one row, up to the screen's width, and
// beyond that it takes two rows.
TEST_F(ScreenshotOverlayTest, TheBarGrowsToShowTheWholeMessage) {
    const QString error = QStringLiteral("没有识别到文字，请选择包含清晰文字的区域后重试。");
    overlay.update(error, false, true);
    // Activates the bar's layout so the heading's width is settled before it is compared with the
    // message's advance.
    overlay.controls()->contentView()->layout()->activate();
    const Rect frame = overlay.controls()->frame();
    EXPECT_GT(frame.width(), 360);
    EXPECT_EQ(frame.height(), 34);
    EXPECT_GE(overlay.heading()->width(),
              overlay.heading()->fontMetrics().horizontalAdvance(error));

    // Three copies are wider than the 800-point visible frame, so the bar spans it from x 0 on two
    // rows, 50 high; 264 + 50 = 314 still fits above.
    overlay.update(error + error + error, false, true);
    EXPECT_EQ(overlay.controls()->frame(), Rect(0, 264, 800, 50));

    // Back to a short message, back to the usual bar.
    overlay.update(QStringLiteral("正在翻译…"), false, false);
    EXPECT_EQ(overlay.controls()->frame(), Rect(100, 264, 360, 34));
}

TEST_F(ScreenshotOverlayTest, CopiesSourceAndTranslationAsPlainText) {
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // With nothing translated, the clipboard keeps its earlier text.
    overlay.copyTranslation();  // nothing translated yet: nothing happens
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    overlay.setLines(twoLines());
    overlay.updateLines({"Hello", "World"});
    overlay.copySourceButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("你好\n世界"));
    EXPECT_EQ(overlay.heading()->text(), QStringLiteral("已复制原文"));
    overlay.copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hello\nWorld"));
    EXPECT_EQ(overlay.heading()->text(), QStringLiteral("已复制译文"));
    // Copying text leaves the overlay open.
    EXPECT_EQ(dismissals, 0);
}

TEST_F(ScreenshotOverlayTest, ALineLeftAsCapturedIsCopiedAsItReads) {
    overlay.setLines(twoLines());
    // A null translation falls back to its line's source, so the joined text mixes both and
    // copying stays enabled.
    overlay.updateLines({QString(), "World"});
    EXPECT_EQ(overlay.translation(), QStringLiteral("你好\nWorld"));
    EXPECT_TRUE(overlay.copyButton()->isEnabled());
}

TEST_F(ScreenshotOverlayTest, CopyScreenshotWithTranslationsHiddenCopiesTheRawCaptureAndCloses) {
    overlay.setLines(twoLines());
    overlay.updateLines({"Hello", "World"});
    // Hiding the translations on the canvas means the copied image is the capture unchanged.
    overlay.toggleButton()->click();
    EXPECT_EQ(overlay.toggleButton()->text(), QStringLiteral("显示译文"));
    EXPECT_FALSE(overlay.canvas()->showsTranslation());
    overlay.copyImageButton()->click();
    // The clipboard image is converted to the capture's format, so both sides share a format
    // before comparing.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(original.format()), original);
    // Copying the image dismisses the overlay once and hides the bar, the panel and every
    // backdrop.
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(overlay.controls()->isVisible());
    EXPECT_FALSE(overlay.panel()->isVisible());
    for (ScreenshotPanel* backdrop : overlay.backdrops()) EXPECT_FALSE(backdrop->isVisible());
}

TEST_F(ScreenshotOverlayTest, CopyScreenshotWithTranslationsPaintsThemIn) {
    overlay.setLines(twoLines());
    overlay.updateLines({"Hello", "World"});
    overlay.copyScreenshot();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), original.size());
    // The first line's background replaced the capture's blue there.
    EXPECT_EQ(copied.pixelColor(150, 8).rgb(), QColor(250, 250, 250).rgb());
    EXPECT_EQ(dismissals, 1);
}

TEST_F(ScreenshotOverlayTest, CloseRunsOnDismissOnce) {
    overlay.closeButton()->click();
    // A close-button click followed by a direct close still dismisses only once.
    overlay.close();
    EXPECT_EQ(dismissals, 1);
    // Escape in any of its panels closes it too (already closed here: still once).
    QTest::keyClick(overlay.controls(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
}

TEST(ScreenshotOverlay, EscapeInTheBarCloses) {
    FakeScreens desktop = screens();
    ScreenshotTranslationOverlay overlay(desktop, kSelection, displays(), std::nullopt);
    int dismissals = 0;
    overlay.onDismiss = [&dismissals] { ++dismissals; };
    overlay.show();
    // Without an original image, copy image is disabled from the start.
    EXPECT_FALSE(overlay.copyImageButton()->isEnabled());
    QTest::keyClick(overlay.controls(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    // Without an image the copy reports the failure and stays open.
    ScreenshotTranslationOverlay second(desktop, kSelection, displays(), std::nullopt);
    // Copying with no image reports the failure in the heading, shown as an error.
    second.copyScreenshot();
    EXPECT_EQ(second.heading()->text(), QStringLiteral("复制截图失败"));
    EXPECT_EQ(second.heading()->toolTip(), QStringLiteral("无法复制截图，请重试。"));
    EXPECT_TRUE(second.isHeadingError());
}

TEST(ScreenshotCanvas, ShowsTheFrozenPixelsTheTranslationsAndTheBorder) {
    ScreenshotCanvas canvas(kSelection, displays());
    canvas.setLines(twoLines());
    const QImage plain = canvas.grab().toImage();
    // Frozen blue inside, green border at the edge.
    EXPECT_EQ(plain.pixelColor(150, 30).rgb(), QColor(20, 90, 160).rgb());
    // Column 0 holds the selection border, whose green channel is 199.
    EXPECT_EQ(plain.pixelColor(0, 30).green(), 199);
    canvas.setTranslations({"Hello", "World"});
    const QImage painted = canvas.grab().toImage();
    EXPECT_EQ(painted.pixelColor(150, 8).rgb(), QColor(250, 250, 250).rgb());
    // Pixel (150, 54) lies in the second line's rows 33–57 and shows its background, (20, 20, 20).
    EXPECT_EQ(painted.pixelColor(150, 54).rgb(), QColor(20, 20, 20).rgb());
    canvas.setShowsTranslation(false);
    // With translations hidden, the frozen capture shows through again.
    EXPECT_EQ(canvas.grab().toImage().pixelColor(150, 8).rgb(), QColor(20, 90, 160).rgb());
}

}  // namespace
}  // namespace pilo
