/*
 * Drawing helpers shared by the selection views. They paint the snapshot on a black base and the
 * shade with a hole for the selection, convert a global rectangle into a view's native pixel
 * rectangle, and convert frozen images to a format the raster engine paints quickly.
 */
#include "screenshot/screenshot_shade.h"

#include "platform/screens.h"

#include <QPainter>
#include <QPainterPath>

namespace pilo {

void drawScreenshotShade(QPainter& painter, const QRectF& bounds, const QRectF& selection) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(bounds);
    // Only the part of the selection inside the bounds is cut out; with the even-odd rule that
    // area is covered twice and stays unshaded.
    const QRectF clear = selection.intersected(bounds);
    if (!clear.isEmpty()) path.addRect(clear);
    QColor shade(Qt::black);
    shade.setAlphaF(kScreenshotShadeOpacity);
    painter.fillPath(path, shade);
}

void drawScreenshotSnapshot(QPainter& painter, const QRectF& bounds, const QImage& snapshot) {
    painter.fillRect(bounds, Qt::black);
    if (snapshot.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(bounds, snapshot);
    painter.restore();
}

QRect screenshotLocalRect(const Screens& screens, const Rect& viewFrame, const Rect& global) {
    if (global.isEmpty()) return {};
    // Both rectangles go through toNative, so the result is in device pixels, relative to the
    // view's top-left corner.
    const QRect view = screens.toNative(viewFrame);
    const QRect common = screens.toNative(global).intersected(view);
    if (common.isEmpty()) return {};
    return common.translated(-view.topLeft());
}

QImage screenshotPaintableImage(QImage image) {
    // Null images, and images already in one of the two fast formats, are returned unchanged.
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied ||
        image.format() == QImage::Format_RGB32) {
        return image;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

}  // namespace pilo
