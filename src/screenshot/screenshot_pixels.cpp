/*
 * Turns any QImage into one tightly packed, premultiplied RGBA8888 buffer, so sampling needs only
 * one layout. Every way this can fail ends as the same GatewayError. The sampling methods read the
 * buffer directly and undo the premultiplication, either as integers or as a QColor.
 */
#include "screenshot/screenshot_pixels.h"

#include "platform/gateway_error.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <new>

namespace pilo {

ScreenshotPixels ScreenshotPixels::fromImage(const QImage& image) {
    // The size is computed in 64 bits and capped at the int maximum, because the QByteArray and
    // QImage calls below take int sizes.
    const qint64 rowBytes = qint64(image.width()) * 4;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 ||
        rowBytes * image.height() > std::numeric_limits<int>::max()) {
        throw GatewayError(screenshotMessages::kPixelsUnreadable);
    }
    ScreenshotPixels pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    try {
        // Zero bytes are transparent black, so wherever the source is transparent the result stays
        // transparent under source-over drawing.
        pixels.bytes = QByteArray(int(rowBytes * image.height()), '\0');
    } catch (const std::bad_alloc&) {
        throw GatewayError(screenshotMessages::kPixelsUnreadable);
    }
    // A bitmap over our own zeroed bytes, so the layout is exactly the documented one whatever
    // the source format, and the drawn image keeps its colours in sRGB.
    QImage canvas(reinterpret_cast<uchar*>(pixels.bytes.data()), pixels.width, pixels.height,
                  int(rowBytes), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) throw GatewayError(screenshotMessages::kPixelsUnreadable);
    {
        // The painter lives in its own scope so it ends before `pixels` is returned.
        QPainter painter(&canvas);
        if (!painter.isActive()) throw GatewayError(screenshotMessages::kPixelsUnreadable);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Drawing converts any source format into the canvas's format.
        painter.drawImage(QRect(0, 0, pixels.width, pixels.height), image);
    }
    return pixels;
}

void ScreenshotPixels::rgb(int x, int y, int& red, int& green, int& blue) const {
    const auto* p =
        reinterpret_cast<const uchar*>(bytes.constData()) + 4 * (qsizetype(y) * width + x);
    const int alpha = p[3];
    if (alpha == 0) {
        red = green = blue = 0;
    } else if (alpha == 255) {
        red = p[0];
        green = p[1];
        blue = p[2];
    } else {
        // A channel above its alpha is not valid premultiplied data; it reads as full.
        red = std::min(255, (p[0] * 255 + alpha / 2) / alpha);
        green = std::min(255, (p[1] * 255 + alpha / 2) / alpha);
        blue = std::min(255, (p[2] * 255 + alpha / 2) / alpha);
    }
}

QColor ScreenshotPixels::color(int x, int y) const {
    const auto* p =
        reinterpret_cast<const uchar*>(bytes.constData()) + 4 * (qsizetype(y) * width + x);
    if (p[3] == 0) return QColor(Qt::transparent);
    const double alpha = p[3] / 255.0;
    const auto channel = [alpha](uchar value) {
        // The same unpremultiplication in floating point, without rounding. Example: alpha 0.5 and
        // a stored 64 give about 0.502.
        return float(std::min(1.0, value / 255.0 / alpha));
    };
    return QColor::fromRgbF(channel(p[0]), channel(p[1]), channel(p[2]), float(alpha));
}

}  // namespace pilo
