#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// Looking at what a widget painted: where its marks are and what colours they have.
namespace pilo::test {

// The widget as painted on screen, background included.
inline QImage snapshot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The bounding box of the pixels in the area that differ from the colour at the area's
// bottom-right corner (taken as the background).
inline QRect inkBounds(const QImage& image, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    const QRgb background = image.pixel(area.bottomRight());
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// How many pixels in the area have exactly this colour.
inline int countColor(const QImage& image, const QColor& color, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb()) ++count;
        }
    }
    return count;
}

}  // namespace pilo::test
