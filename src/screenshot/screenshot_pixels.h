#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class QImage;

namespace pilo {

namespace screenshotMessages {
inline const QString kPixelsUnreadable = QStringLiteral("无法读取截屏颜色，请重新选择区域。");
}

// A screenshot's pixels for colour sampling: RGBA, 8 bits per channel, sRGB, premultiplied by
// alpha, rows from the top, 4 × width bytes per row with no padding.
struct ScreenshotPixels {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    // Draws the image over a transparent buffer of its size; throws GatewayError with
    // kPixelsUnreadable when the buffer cannot be made (empty or too large an image).
    static ScreenshotPixels fromImage(const QImage& image);

    // Red, green and blue of the pixel (0 ≤ x < width, 0 ≤ y < height, row 0 at the top) with
    // the premultiplication undone, 0…255; 0 for a transparent pixel.
    void rgb(int x, int y, int& red, int& green, int& blue) const;
    // The same pixel as a colour with its alpha; the transparent colour for alpha 0.
    QColor color(int x, int y) const;
};

}  // namespace pilo
