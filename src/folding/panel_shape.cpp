/*
 * Chooses between a translucent panel when the desktop composites and a panel cut out by a mask
 * when it does not. It also builds the regions and hardened images that the mask needs.
 */
#include "folding/panel_shape.h"

#include "platform/desktop_input.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace pilo {

PanelShape::PanelShape(QWidget& panel, const DesktopInput& desktop)
    : panel_(panel), desktop_(desktop), translucent_(desktop.compositing()) {
    // Translucency is fixed here from the compositing state at construction; apply() only switches
    // the mask on or off.
    panel_.setAttribute(Qt::WA_TranslucentBackground, translucent_);
    cutOut_ = !translucent_;
}

void PanelShape::apply(const QRegion& outline) {
    // A compositor that left after the panel was made leaves it translucent: cut it out too.
    cutOut_ = !translucent_ || !desktop_.compositing();
    if (cutOut_) {
        panel_.setMask(outline);
    } else {
        panel_.clearMask();
    }
}

QRegion PanelShape::roundedRect(const QSize& size, qreal radius) {
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.end();
    return QRegion(bitmap);
}

QRegion PanelShape::opaquePart(const QImage& image) {
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

QImage PanelShape::withoutHalfCover(const QImage& image) {
    QImage opaque = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            const QRgb pixel = line[x];
            // Alpha 128 or more becomes fully opaque with its colour kept, anything lower becomes
            // fully transparent: alpha 200 gives 255, alpha 100 gives 0.
            line[x] = qAlpha(pixel) >= 128 ? (pixel | 0xff000000u) : 0u;
        }
    }
    return opaque;
}

}  // namespace pilo
