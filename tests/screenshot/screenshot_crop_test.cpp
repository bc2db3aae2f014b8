#include "screenshot/screenshot_crop.h"
#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 200, 0);
const QRgb kMagenta = qRgb(200, 0, 200);
const QRgb kCyan = qRgb(0, 200, 200);
const QRgb kGrey = qRgb(128, 128, 128);

// A frozen display whose image has a top and a bottom half of different colours; the top half
// of the scale-2 display is made of one-pixel columns alternating red and yellow, a detail that
// survives only at full density.
ScreenshotDisplay display(const Rect& frame, double scale, QRgb top, QRgb bottom,
                          bool stripedTop = false) {
    QImage image(static_cast<int>(frame.width() * scale), static_cast<int>(frame.height() * scale),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool upper = y < image.height() / 2;
            QRgb colour = upper ? top : bottom;
            if (upper && stripedTop) colour = x % 2 == 0 ? kRed : kYellow;
            image.setPixel(x, y, colour);
        }
    }
    return {frame, image};
}

// The primary display at scale 2, a scale-1 display to its right, and a scale-1 display above
// and to the left of the primary, at negative coordinates.
std::vector<ScreenshotDisplay> layout() {
    return {display(Rect(0, 0, 100, 50), 2, kRed, kBlue, true),
            display(Rect(100, 0, 100, 50), 1, kGreen, kMagenta),
            display(Rect(-80, 50, 80, 40), 1, kCyan, kGrey)};
}

QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xff000000u;
}

TEST(ScreenshotCrop, ADragAcrossTheSeamHasBothHalvesAtTheHigherDensity) {
    // x 90..110 crosses the seam at 100; y 10..60 reaches 10 points above both displays.
    const auto image = cropScreenshot(layout(), Rect(90, 10, 20, 50));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(40, 100));
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 100; ++y) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            // Rows 0..19: above every display. The half-height line of both displays (y = 25)
            // is row 70; left of column 20 the scale-2 display, right of it the other.
            if (y < 20) {
                EXPECT_EQ(at(*image, x, y), kBlack);
            } else if (y < 70 && x < 20) {
                // Column x shows the primary's pixel column 180 + x: the stripes stay intact.
                EXPECT_EQ(at(*image, x, y), x % 2 == 0 ? kRed : kYellow);
            } else if (y >= 70 && x < 20) {
                EXPECT_EQ(at(*image, x, y), kBlue);
            } else if (y < 68) {
                // Scaled up: smoothing may blend only next to the colour boundary.
                EXPECT_EQ(at(*image, x, y), kGreen);
            } else if (y >= 72) {
                EXPECT_EQ(at(*image, x, y), kMagenta);
            }
        }
    }
}

TEST(ScreenshotCrop, ADisplayAtNegativeCoordinatesLandsInItsCorner) {
    // Around the primary's top-left corner: the display above-left fills the top-left quarter,
    // the primary the bottom-right one, nothing covers the other two.
    const auto image = cropScreenshot(layout(), Rect(-10, 40, 20, 20));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(40, 40));
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 40; ++y) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            if (x < 20 && y < 20) {
                EXPECT_EQ(at(*image, x, y), kGrey);
            } else if (x >= 20 && y >= 20) {
                EXPECT_EQ(at(*image, x, y), x % 2 == 0 ? kRed : kYellow);
            } else {
                EXPECT_EQ(at(*image, x, y), kBlack);
            }
        }
    }
}

TEST(ScreenshotCrop, AScaleOneCropKeepsEveryPixel) {
    QImage pattern(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x) pattern.setPixel(x, y, qRgb(x * 4, y * 5, 77));
    }
    const auto image = cropScreenshot({{Rect(0, 0, 64, 48), pattern}}, Rect(10, 8, 30, 20));
    ASSERT_TRUE(image);
    // Bottom-left origin: y 8..28 are the image rows 20..39.
    EXPECT_EQ(image->convertToFormat(QImage::Format_RGB32), pattern.copy(10, 20, 30, 20));
}

struct LimitCase {
    const char* name;
    ScreenshotDisplay display;
    Rect rect;
    std::optional<QSize> size;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

ScreenshotDisplay sized(const Rect& frame, int pixelWidth, int pixelHeight) {
    QImage image(pixelWidth, pixelHeight, QImage::Format_RGB32);
    image.fill(kGrey);
    return {frame, image};
}

class ScreenshotCropLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ScreenshotCropLimits, RefusesWhatIsTooLargeOrOffTheDisplays) {
    const auto image = cropScreenshot({GetParam().display}, GetParam().rect);
    ASSERT_EQ(image.has_value(), GetParam().size.has_value());
    if (image) {
        EXPECT_EQ(image->size(), *GetParam().size);
    }
}

// A wide display of 10001 points at scale 2, a tall one, and a large one at scale 1 whose image
// is a single row (the density is read from the width).
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotCropLimits,
    ::testing::Values(
        LimitCase{"20000 pixels wide is allowed", sized(Rect(0, 0, 10001, 1), 20002, 2),
                  Rect(0, 0, 10000, 1), QSize(20000, 2)},
        LimitCase{"20002 pixels wide is refused", sized(Rect(0, 0, 10001, 1), 20002, 2),
                  Rect(0, 0, 10001, 1), std::nullopt},
        LimitCase{"20000 pixels high is allowed", sized(Rect(0, 0, 1, 10001), 2, 20002),
                  Rect(0, 0, 1, 10000), QSize(2, 20000)},
        LimitCase{"20002 pixels high is refused", sized(Rect(0, 0, 1, 10001), 2, 20002),
                  Rect(0, 0, 1, 10001), std::nullopt},
        LimitCase{"more than 30 million pixels is refused", sized(Rect(0, 0, 6000, 6000), 6000, 1),
                  Rect(0, 0, 5000, 6001), std::nullopt},
        LimitCase{"fractional density rounds the size up", sized(Rect(0, 0, 10, 10), 15, 15),
                  Rect(0, 0, 3, 3), QSize(5, 5)},
        LimitCase{"a rectangle off the display has no image", sized(Rect(0, 0, 100, 100), 100, 100),
                  Rect(200, 200, 10, 10), std::nullopt},
        LimitCase{"a rectangle only touching the display has no image",
                  sized(Rect(0, 0, 100, 100), 100, 100), Rect(-10, 0, 10, 10), std::nullopt},
        LimitCase{"an empty rectangle has no image", sized(Rect(0, 0, 100, 100), 100, 100),
                  Rect(10, 10, 0, 5), std::nullopt}));

TEST(ScreenshotCrop, NoDisplaysNoImage) {
    EXPECT_FALSE(cropScreenshot({}, Rect(0, 0, 10, 10)));
}

}  // namespace
}  // namespace pilo
