// The pixel buffer colours are sampled from: layout, premultiplication, and the failure message.
#include "platform/gateway_error.h"
#include "screenshot/screenshot_pixels.h"

#include <QImage>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Paints the same four colours in ARGB32 and then converts: opaque red, green at alpha 128, fully
// transparent blue and opaque (10, 20, 30). Every source format tested therefore holds the same
// picture.
QImage twoByTwo(QImage::Format format) {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0, 128));
    image.setPixelColor(0, 1, QColor(0, 0, 255, 0));
    image.setPixelColor(1, 1, QColor(10, 20, 30));
    return image.convertToFormat(format);
}

// Casting through unsigned char turns each byte into 0..255, so values above 127 do not compare as
// negative.
std::vector<int> bytesOf(const ScreenshotPixels& pixels) {
    std::vector<int> bytes;
    for (const char byte : pixels.bytes) bytes.push_back(static_cast<unsigned char>(byte));
    return bytes;
}

TEST(ScreenshotPixels, RgbaPremultipliedTopRowFirstFromAnySourceFormat) {
    // Four bytes per pixel, R G B A, left to right with the top row first. Green at alpha 128
    // premultiplies to 255 × 128 / 255 = 128, and the transparent blue collapses to zeros.
    const std::vector<int> expected = {
        255, 0,   0,  255,  // (0, 0) red
        0,   128, 0,  128,  // (1, 0) half-transparent green, premultiplied
        0,   0,   0,  0,    // (0, 1) transparent
        10,  20,  30, 255   // (1, 1)
    };
    for (const auto format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888}) {
        SCOPED_TRACE(int(format));
        const ScreenshotPixels pixels = ScreenshotPixels::fromImage(twoByTwo(format));
        EXPECT_EQ(pixels.width, 2);
        EXPECT_EQ(pixels.height, 2);
        EXPECT_EQ(bytesOf(pixels), expected);
    }
}

TEST(ScreenshotPixels, ColorUndoesThePremultiplication) {
    const ScreenshotPixels pixels =
        ScreenshotPixels::fromImage(twoByTwo(QImage::Format_ARGB32_Premultiplied));
    const QColor green = pixels.color(1, 0);
    // Green's stored 128 divided by alpha 128 gives back 255, and the transparent pixel's zeros
    // come back as Qt::transparent.
    EXPECT_DOUBLE_EQ(green.alphaF(), float(128 / 255.0));
    EXPECT_EQ(green.red(), 0);
    EXPECT_EQ(green.green(), 255);
    EXPECT_EQ(green.blue(), 0);
    EXPECT_EQ(pixels.color(0, 1), QColor(Qt::transparent));
    EXPECT_EQ(pixels.color(1, 1), QColor(10, 20, 30));

    int r, g, b;
    // rgb writes the unpremultiplied channels into its out-parameters, giving 0, 0, 0 for the
    // fully transparent pixel.
    pixels.rgb(1, 0, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 255, 0}));
    pixels.rgb(0, 1, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0}));
}

TEST(ScreenshotPixels, AnImageWithoutPixelsFailsWithTheMessageToShow) {
    // A null image and a zero-width image both throw GatewayError carrying the message meant for
    // the user.
    for (const QImage& image : {QImage(), QImage(0, 10, QImage::Format_RGB32)}) {
        try {
            ScreenshotPixels::fromImage(image);
            FAIL() << "no error";
        } catch (const GatewayError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("无法读取截屏颜色，请重新选择区域。"));
        }
    }
}

}  // namespace
}  // namespace pilo
