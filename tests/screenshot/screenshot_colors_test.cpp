// Colour estimation on images built pixel by pixel, so every count is known.
#include "screenshot/screenshot_colors.h"
#include "screenshot/screenshot_pixels.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pilo {
namespace {

const Rect kWhole(0, 0, 1, 1);

ScreenshotColors colorsOf(const QImage& image, const Rect& bounds) {
    return screenshotColors(ScreenshotPixels::fromImage(image), bounds);
}

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void fillRect(QImage& image, const QRect& rect, QColor color) {
    QPainter painter(&image);
    painter.fillRect(rect, color);
}

void expectColor(const QColor& actual, double red, double green, double blue) {
    EXPECT_NEAR(actual.redF(), red, 1e-4);
    EXPECT_NEAR(actual.greenF(), green, 1e-4);
    EXPECT_NEAR(actual.blueF(), blue, 1e-4);
    EXPECT_EQ(actual.alpha(), 255);
}

// 100 × 40 pixels: one sample per pixel (the step is 1 up to 7999 pixels).
TEST(ScreenshotColors, BlackTextOnWhiteGivesExactWhiteAndTheMeanOfTheDarkBucket) {
    QImage image = filled(100, 40, Qt::white);
    fillRect(image, QRect(10, 10, 10, 20), QColor(0, 0, 0));    // 200 pixels
    fillRect(image, QRect(30, 10, 10, 20), QColor(12, 14, 8));  // 200 pixels, same bucket
    fillRect(image, QRect(60, 10, 5, 10), QColor(200, 0, 0));   // 50 pixels: contrasts less often
    const ScreenshotColors colors = colorsOf(image, kWhole);
    EXPECT_EQ(colors.background, QColor(255, 255, 255));
    expectColor(colors.foreground, 6 / 255.0, 7 / 255.0, 4 / 255.0);
}

TEST(ScreenshotColors, GradientBackgroundIsTheCommonestExactColourOfTheCommonestBucket) {
    // Columns of 196…203 grey (all in the bucket 0xC0), 203 the widest; the text colour is the
    // commonest single colour of the image, but its bucket is smaller than the gradient's.
    QImage image = filled(100, 40, Qt::white);
    int x = 0;
    for (int level = 196; level <= 203; ++level) {
        const int width = level == 203 ? 12 : 8;
        fillRect(image, QRect(x, 0, width, 40), QColor(level, level, level));
        x += width;
    }
    fillRect(image, QRect(x, 0, 100 - x, 40), QColor(40, 60, 160));
    const ScreenshotColors colors = colorsOf(image, kWhole);
    EXPECT_EQ(colors.background, QColor(203, 203, 203));
    expectColor(colors.foreground, 40 / 255.0, 60 / 255.0, 160 / 255.0);
}

TEST(ScreenshotColors, TextTooCloseToTheBackgroundFallsBackToGrey) {
    struct Case {
        const char* name;
        QColor background, text;
        double grey;
    };
    const Case cases[] = {
        {"light page", QColor(240, 240, 240), QColor(205, 205, 205), 0.1},
        {"dark page", QColor(20, 24, 30), QColor(60, 64, 70), 0.85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = filled(100, 40, c.background);
        fillRect(image, QRect(10, 10, 60, 20), c.text);
        const ScreenshotColors colors = colorsOf(image, kWhole);
        EXPECT_EQ(colors.background, c.background);
        expectColor(colors.foreground, c.grey, c.grey, c.grey);
    }
}

TEST(ScreenshotColors, TheBoxIsReadWithTheOriginAtTheBottomLeft) {
    // Top half dark blue with white text, bottom half white with red text.
    QImage image = filled(128, 128, Qt::white);
    fillRect(image, QRect(0, 0, 128, 64), QColor(0, 0, 90));
    fillRect(image, QRect(20, 20, 40, 10), Qt::white);
    fillRect(image, QRect(20, 90, 40, 10), QColor(200, 0, 0));
    const ScreenshotColors bottom = colorsOf(image, Rect(0.0625, 0.0625, 0.5, 0.3125));
    EXPECT_EQ(bottom.background, QColor(255, 255, 255));
    expectColor(bottom.foreground, 200 / 255.0, 0, 0);
    const ScreenshotColors top = colorsOf(image, Rect(0.0625, 0.625, 0.5, 0.3125));
    EXPECT_EQ(top.background, QColor(0, 0, 90));
    expectColor(top.foreground, 1, 1, 1);
}

TEST(ScreenshotColors, BoxesOverTheBorderAreClippedAndBoxesOutsideGiveTheDefaults) {
    QImage image = filled(128, 128, QColor(30, 30, 30));
    fillRect(image, QRect(122, 0, 6, 6), QColor(250, 250, 0));
    // Over the top-right corner: only the image's part is read.
    const ScreenshotColors corner = colorsOf(image, Rect(0.9, 0.9, 0.5, 0.5));
    EXPECT_EQ(corner.background, QColor(30, 30, 30));
    expectColor(corner.foreground, 250 / 255.0, 250 / 255.0, 0);

    for (const Rect& outside :
         {Rect(1.5, 0.2, 0.3, 0.3), Rect(0.2, -0.9, 0.3, 0.5), Rect(0.5, 0.5, -0.4, 0.1)}) {
        const ScreenshotColors colors = colorsOf(image, outside);
        EXPECT_EQ(colors.background, QColor(Qt::white));
        EXPECT_EQ(colors.foreground, QColor(Qt::black));
    }
}

TEST(ScreenshotColors, ALineUnder25PixelsHighIsReadWithAOnePixelMargin) {
    // A line from row 48 down on white: red one pixel above it, blue two pixels out on both
    // sides. Only a one-pixel margin makes red the text colour: none finds no contrast, two or
    // more count more blue than red.
    for (const int height : {20, 10, 24}) {
        SCOPED_TRACE(height);
        QImage image = filled(128, 128, Qt::white);
        fillRect(image, QRect(0, 47, 128, 1), QColor(220, 0, 0));
        fillRect(image, QRect(0, 46, 128, 1), QColor(0, 0, 220));
        fillRect(image, QRect(0, 48 + height + 1, 128, 1), QColor(0, 0, 220));
        const Rect box(0.125, 1 - (48 + height) / 128.0, 0.75, height / 128.0);
        const ScreenshotColors colors = colorsOf(image, box);
        EXPECT_EQ(colors.background, QColor(255, 255, 255));
        expectColor(colors.foreground, 220 / 255.0, 0, 0);
    }
}

TEST(ScreenshotColors, LargeLinesAreSampledSparselyWithTheSameResult) {
    // 2000 × 400 pixels: a step of 14, still the page and the text colour.
    QImage image = filled(2000, 400, QColor(250, 248, 240));
    for (int x = 0; x < 2000; x += 40) fillRect(image, QRect(x, 100, 20, 200), QColor(20, 20, 20));
    const ScreenshotColors colors = colorsOf(image, kWhole);
    EXPECT_EQ(colors.background, QColor(250, 248, 240));
    expectColor(colors.foreground, 20 / 255.0, 20 / 255.0, 20 / 255.0);
}

}  // namespace
}  // namespace pilo
