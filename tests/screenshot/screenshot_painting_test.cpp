// The translations painted over their lines, on screen and into the copied picture.
#include "screenshot/screenshot_overlay_layout.h"
#include "screenshot/screenshot_translation_painting.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace pilo {
namespace {

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

ScreenshotLine line(const QString& text, const Rect& bounds, QColor background, QColor foreground) {
    return {text, bounds, background, foreground};
}

// Pixels of a rectangle (top-left, pixels) that have exactly this colour.
int count(const QImage& image, const QRect& area, QColor color) {
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb()) ++found;
        }
    }
    return found;
}

TEST(ScreenshotPainting, HiddenOrMissingTranslationsGiveTheCaptureItself) {
    QImage capture = filled(200, 100, QColor(10, 120, 200));
    capture.setPixelColor(5, 5, Qt::yellow);
    const std::vector<ScreenshotLine> lines{
        line("你好", Rect(0, 0.5, 1, 0.5), Qt::white, Qt::black)};
    const auto hidden =
        screenshotImageWithTranslations(capture, Size{100, 50}, lines, {"Hello"}, false);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(*hidden, capture);
    const auto none = screenshotImageWithTranslations(capture, Size{100, 50}, lines, {}, true);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, capture);
    EXPECT_FALSE(screenshotImageWithTranslations(capture, Size{0, 50}, lines, {"Hello"}, true));
}

TEST(ScreenshotPainting, CopiedPictureHasTheTranslationsAtTheCaptureDensity) {
    // A canvas of 100 × 50 points over a capture of 200 × 100 pixels (scale 2); the top half is
    // one line, on a dark background with light text.
    const QImage capture = filled(200, 100, QColor(10, 120, 200));
    const QColor background(30, 30, 30);
    const QColor foreground(240, 240, 240);
    const std::vector<ScreenshotLine> lines{
        line("你好世界", Rect(0.1, 0.5, 0.8, 0.4), background, foreground),
        line("第二行", Rect(0.1, 0.05, 0.8, 0.3), Qt::white, Qt::black)};
    const auto picture =
        screenshotImageWithTranslations(capture, Size{100, 50}, lines, {"Hello world"}, true);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), capture.size());
    // Line frame 10…90 × 5…25 points from the top, plus the 1.6-point margin: in pixels about
    // 16…184 × 6…54. Its inside is background and text, nothing of the capture.
    const QRect inside(24, 14, 150, 32);
    EXPECT_EQ(count(*picture, inside, QColor(10, 120, 200)), 0);
    EXPECT_GT(count(*picture, inside, background), 150 * 32 / 3);
    int light = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(picture->pixel(x, y)) > 180) ++light;
        }
    }
    EXPECT_GT(light, 40) << "the translation is painted in the line's text colour";
    // Only the common prefix is painted: the second line keeps the capture, and so does
    // everything outside the first line.
    EXPECT_EQ(count(*picture, QRect(24, 70, 150, 20), QColor(10, 120, 200)), 150 * 20);
    EXPECT_EQ(count(*picture, QRect(0, 0, 200, 4), QColor(10, 120, 200)), 200 * 4);
    // No selection border in the picture.
    EXPECT_EQ(count(*picture, QRect(0, 0, 4, 100), QColor(10, 120, 200)), 4 * 100);
}

// The recognised boxes are tighter than the glyphs: nothing of the original line may show around
// its translation, whichever way the box falls short; a border drawn a little way around the
// text (a field, a button) stays whole.
TEST(ScreenshotPainting, TheCoverHidesTheWholeOriginalLine) {
    const struct {
        const char* text;
        double shortBy;  // how much of the ink's height the box misses on each side
    } cases[] = {
        {"今天天气很好。", 0.1}, {"Ïtalic jij quietly.", 0.1}, {"会议记录：第三季度", 0.05}};
    for (const auto& c : cases) {
        QImage capture = filled(600, 100, Qt::white);
        {
            QPainter painter(&capture);
            painter.setFont(screenshotFont(40));
            painter.setPen(QColor(220, 0, 0));
            painter.drawText(QRectF(30, 10, 560, 80), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromUtf8(c.text));
        }
        const auto isInk = [](QRgb pixel) { return qRed(pixel) - qBlue(pixel) > 40; };
        QRect ink;
        for (int y = 0; y < capture.height(); ++y) {
            for (int x = 0; x < capture.width(); ++x) {
                if (isInk(capture.pixel(x, y))) ink |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(ink.isEmpty()) << c.text;
        const QColor borderGrey(100, 100, 100);
        const QRect border = ink.adjusted(-8, -6, 8, 6);
        {
            QPainter painter(&capture);
            painter.setPen(borderGrey);
            painter.drawRect(border);
        }
        const int borderPixels = count(capture, border, borderGrey);
        const double cut = c.shortBy * ink.height();
        const double left = ink.left() + cut;
        const double top = ink.top() + cut;
        const double width = ink.width() - 2 * cut;
        const double height = ink.height() - 2 * cut;
        const std::vector<ScreenshotLine> lines{
            line(QString::fromUtf8(c.text),
                 Rect(left / 600, (100 - top - height) / 100, width / 600, height / 100), Qt::white,
                 QColor(0, 0, 200))};
        const auto picture = screenshotImageWithTranslations(capture, Size{600, 100}, lines,
                                                             {"Translated text"}, true);
        ASSERT_TRUE(picture);
        int left_over = 0;
        for (int y = 0; y < picture->height(); ++y) {
            for (int x = 0; x < picture->width(); ++x) {
                if (isInk(picture->pixel(x, y))) ++left_over;
            }
        }
        EXPECT_EQ(left_over, 0) << c.text;
        EXPECT_EQ(count(*picture, border, borderGrey), borderPixels) << c.text;
    }
}

// A null translation leaves its line as captured: no cover, no text.
TEST(ScreenshotPainting, ALineLeftAsCapturedKeepsItsPixels) {
    const QImage capture = filled(200, 100, QColor(10, 120, 200));
    const std::vector<ScreenshotLine> lines{
        line("Hello", Rect(0.1, 0.55, 0.8, 0.4), Qt::white, Qt::black),
        line("你好", Rect(0.1, 0.05, 0.8, 0.4), Qt::white, Qt::black)};
    const auto picture =
        screenshotImageWithTranslations(capture, Size{200, 100}, lines, {QString(), "Hello"}, true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(count(*picture, QRect(0, 0, 200, 40), QColor(10, 120, 200)), 200 * 40);
    EXPECT_GT(count(*picture, QRect(30, 60, 140, 30), Qt::white), 0);
}

TEST(ScreenshotPainting, FittedFontFitsAndShrinksWithLongerTexts) {
    int previous = 1000;
    QString text;
    for (int length = 1; length <= 60; ++length) {
        text += QStringLiteral("翻");
        const QFont font = screenshotFittedFont(text, Rect(0, 0, 200, 40));
        EXPECT_LE(font.pixelSize(), previous) << length;
        EXPECT_GE(font.pixelSize(), 1);
        EXPECT_LE(font.pixelSize(), 72);
        if (font.pixelSize() > 1) {
            const Size measured = screenshotMeasuredText(text, font.pixelSize(), 200);
            EXPECT_LE(measured.height, 40) << length;
            EXPECT_LE(measured.width, 200.5) << length;
        }
        previous = font.pixelSize();
    }
    // A long translation for a tiny line ends at the smallest size, wrapped at characters.
    EXPECT_EQ(screenshotFittedFont(QString(300, QChar(u'字')), Rect(0, 0, 30, 6)).pixelSize(), 1);
    // A roomy box: at most 72.
    EXPECT_EQ(screenshotFittedFont(QStringLiteral("Hi"), Rect(0, 0, 2000, 500)).pixelSize(), 72);
}

// Rows of a rectangle (top-left, pixels) holding at least one dark pixel.
int inkRows(const QImage& image, const QRect& area) {
    int rows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// Two neighbouring lines of one original size stay one size in translation, even when one
// translation is much longer; a line twice as tall keeps its own larger size.
TEST(ScreenshotPainting, LinesOfTheSameHeightShareOneSize) {
    const QImage capture = filled(600, 300, Qt::white);
    const QString shortText = QStringLiteral("HHHH");
    const QString longText = QString(34, QChar(u'H'));
    const std::vector<ScreenshotLine> lines{
        line("第一行", Rect(0.02, 0.8, 0.96, 0.1), Qt::white, Qt::black),
        line("第二行比第一行长很多很多很多", Rect(0.02, 0.62, 0.96, 0.105), Qt::white, Qt::black),
        line("标题", Rect(0.02, 0.1, 0.96, 0.2), Qt::white, Qt::black)};
    const auto picture = screenshotImageWithTranslations(capture, Size{600, 300}, lines,
                                                         {shortText, longText, shortText}, true);
    ASSERT_TRUE(picture);
    // Capital H: its ink is as many rows high as the font's cap height.
    const int first = inkRows(*picture, QRect(0, 0, 600, 66));
    const int second = inkRows(*picture, QRect(0, 80, 600, 40));
    const int title = inkRows(*picture, QRect(0, 200, 600, 100));
    ASSERT_GT(first, 0);
    EXPECT_EQ(first, second) << "the long translation's size for both";
    EXPECT_GT(title, first) << "a taller line is another size";
}

TEST(ScreenshotPainting, DisplaysAreDrawnUnderAFrameAcrossTheirSeam) {
    // Two displays side by side, the right one at scale 2; a frame across the seam.
    const std::vector<ScreenshotDisplay> displays{
        {Rect(0, 0, 100, 100), filled(100, 100, Qt::red)},
        {Rect(100, 0, 100, 100), filled(200, 200, Qt::blue)},
    };
    QImage canvas(60, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    drawScreenshotDisplays(painter, Rect(70, 90, 60, 20), displays);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(10, 15).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(canvas.pixelColor(50, 15).rgb(), QColor(Qt::blue).rgb());
    // Above the displays (y 100…110) nothing: black.
    EXPECT_EQ(canvas.pixelColor(10, 5).rgb(), QColor(Qt::black).rgb());
}

}  // namespace
}  // namespace pilo
