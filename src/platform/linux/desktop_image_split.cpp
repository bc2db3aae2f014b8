/*
 * Cuts one display's picture out of a single image of the whole desktop. desktopBounds gives the
 * box that such an image covers, and displayImageFromDesktop maps a display's rectangle from that
 * box into image pixels, crops it, and resamples the crop to the display's own pixel size.
 */
#include "platform/linux/desktop_image_split.h"

#include <QRect>

#include <algorithm>
#include <cmath>

namespace pilo {

// With no displays the result is a default Rect; otherwise the extremes start from the first
// display, so displays at negative coordinates are kept.
Rect desktopBounds(const std::vector<Rect>& displays) {
    if (displays.empty()) return {};
    double left = displays.front().minX();
    double top = displays.front().minY();
    double right = displays.front().maxX();
    double bottom = displays.front().maxY();
    for (const Rect& display : displays) {
        left = std::min(left, display.minX());
        top = std::min(top, display.minY());
        right = std::max(right, display.maxX());
        bottom = std::max(bottom, display.maxY());
    }
    return Rect(left, top, right - left, bottom - top);
}

QImage displayImageFromDesktop(const QImage& desktop, const Rect& bounds, const Rect& display,
                               double scale) {
    if (desktop.isNull() || bounds.isEmpty() || display.isEmpty() || !(scale > 0)) return {};
    if (display.minX() < bounds.minX() || display.minY() < bounds.minY() ||
        display.maxX() > bounds.maxX() || display.maxY() > bounds.maxY()) {
        return {};
    }
    // These are image pixels per capture-space unit on each axis: a 3840-pixel-wide image over
    // bounds 1920 wide gives kx 2, so a display starting at x 960 starts at pixel 1920.
    const double kx = desktop.width() / bounds.width();
    const double ky = desktop.height() / bounds.height();
    const int left = static_cast<int>(std::lround((display.minX() - bounds.minX()) * kx));
    const int top = static_cast<int>(std::lround((display.minY() - bounds.minY()) * ky));
    const int right = static_cast<int>(std::lround((display.maxX() - bounds.minX()) * kx));
    const int bottom = static_cast<int>(std::lround((display.maxY() - bounds.minY()) * ky));
    // QRect's two-point form is inclusive, hence right - 1 and bottom - 1; intersecting with the
    // image keeps rounding from reaching past its edge.
    const QRect source =
        QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(desktop.rect());
    if (source.isEmpty()) return {};
    // Every result is RGB32, whatever format the desktop image came in.
    QImage part = desktop.copy(source).convertToFormat(QImage::Format_RGB32);
    const QSize wanted(static_cast<int>(std::lround(display.width() * scale)),
                       static_cast<int>(std::lround(display.height() * scale)));
    if (wanted.isEmpty()) return {};
    if (part.size() != wanted) {
        part = part.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return part;
}

}  // namespace pilo
