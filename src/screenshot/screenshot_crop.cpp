/*
 * Builds a single bitmap of a global rectangle from the frozen displays it touches. The scale is
 * the largest ratio of image width to frame width among those displays, and the bitmap is the
 * rectangle times that scale, rounded up. Every touched display image is drawn into its frame's
 * place with smooth scaling, flipped so that the rectangle's top is row 0. Displays are painted in
 * list order, so where frames overlap the later one covers the earlier.
 */
#include "screenshot/screenshot_crop.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pilo {

namespace {

// A global rectangle in the bitmap's pixels: relative to the crop's origin, scaled, and moved to
// the image's top-left rows.
QRectF bitmapRect(const Rect& global, const Rect& crop, double scale, double bitmapHeight) {
    // For example, with the crop at minX 100, a display at minX 0 and scale 2, the display starts
    // at x = −200 in the bitmap. flippedRect then turns the y-up offset into image rows.
    const Rect scaled((global.minX() - crop.minX()) * scale, (global.minY() - crop.minY()) * scale,
                      global.width() * scale, global.height() * scale);
    const Rect flipped = flippedRect(scaled, bitmapHeight);
    return {flipped.minX(), flipped.minY(), flipped.width(), flipped.height()};
}

}  // namespace

std::optional<QImage> cropScreenshot(const std::vector<ScreenshotDisplay>& displays,
                                     const Rect& rect) {
    std::vector<const ScreenshotDisplay*> involved;
    double scale = 0;
    for (const ScreenshotDisplay& display : displays) {
        if (display.frame.intersected(rect).isEmpty()) continue;
        involved.push_back(&display);
        // Density is taken from widths alone. A 2880-pixel image of a 1440-wide frame gives 2.
        scale = std::max(scale, display.image.width() / display.frame.width());
    }
    if (involved.empty()) return std::nullopt;

    const double width = std::ceil(scale * rect.width());
    const double height = std::ceil(scale * rect.height());
    // The condition is negated, so NaN fails it too. For example, scale 2 with a 12000-wide rect
    // needs 24000 columns and gets no image.
    if (!(scale > 0 && width > 0 && height > 0 && width <= kScreenshotCropMaxSide &&
          height <= kScreenshotCropMaxSide && width * height <= kScreenshotCropMaxPixels)) {
        return std::nullopt;
    }
    QImage bitmap(static_cast<int>(width), static_cast<int>(height),
                  QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    // Gaps between displays stay black.
    bitmap.fill(Qt::black);

    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ScreenshotDisplay* display : involved) {
        painter.drawImage(bitmapRect(display->frame, rect, scale, height), display->image);
    }
    painter.end();
    return bitmap;
}

}  // namespace pilo
