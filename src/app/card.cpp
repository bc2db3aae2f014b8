#include "app/card.h"

#include "app/colors.h"

#include <QPainter>

namespace pilo {

namespace {
constexpr qreal kCornerRadius = 9;
}  // namespace

Card::Card(QWidget* parent) : QWidget(parent) {}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::cardBorder(), 1));
    painter.setBrush(Qt::white);
    // Half a pixel in, so that the one-pixel border lies on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
}

}  // namespace pilo
