/*
 * Fills the panel with a captured snapshot, then draws the shade over it with the selection left
 * clear, the global selection converted to widget-local coordinates through the screens and frame.
 * Presses, releases, double clicks and wheel turns are accepted and dropped here.
 * WA_OpaquePaintEvent tells Qt not to clear the background before painting.
 */
#include "screenshot/screenshot_backdrop.h"

#include "screenshot/screenshot_shade.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace pilo {

ScreenshotBackdrop::ScreenshotBackdrop(const Screens& screens, const Rect& frame, QImage snapshot,
                                       QWidget* parent)
    : QWidget(parent),
      screens_(screens),
      frame_(frame),
      snapshot_(screenshotPaintableImage(std::move(snapshot))) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The frame's size is truncated to whole pixels.
    resize(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

void ScreenshotBackdrop::setSelection(const Rect& selection) {
    // An equal selection skips the repaint.
    if (selection == selection_) return;
    selection_ = selection;
    update();
}

void ScreenshotBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    drawScreenshotSnapshot(painter, bounds, snapshot_);
    drawScreenshotShade(painter, bounds, screenshotLocalRect(screens_, frame_, selection_));
}

void ScreenshotBackdrop::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ScreenshotBackdrop::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ScreenshotBackdrop::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ScreenshotBackdrop::wheelEvent(QWheelEvent* event) {
    event->accept();
}

}  // namespace pilo
