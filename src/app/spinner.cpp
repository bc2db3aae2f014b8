/*
 * Draws a 16-pixel activity indicator that a timer rotates while it runs; start shows it and
 * starts the timer, stop does the reverse.
 */
#include "app/spinner.h"

#include <QPainter>

namespace pilo {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Each 80 ms tick turns the spokes one 30-degree step, so a full turn takes 12 ticks,
        // about a second.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    hide();
}

void Spinner::start() {
    show();
    timer_.start();
}

void Spinner::stop() {
    timer_.stop();
    hide();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    for (int i = 0; i < 12; ++i) {
        painter.setPen(QPen(QColor(0, 0, 0, 30 + i * 15), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        painter.rotate(30);
    }
}

}  // namespace pilo
