/*
 * Paints the text itself at the computed baseline in place of QLabel's painting, so the drawing
 * and baseline() always agree.
 */
#include "app/heading_label.h"

#include <QPainter>

namespace pilo {

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

int HeadingLabel::baseline() const {
    const QFontMetrics metrics = fontMetrics();
    // Example: a 30-pixel contents rect with a 20-pixel line height and an ascent of 15 gives 5 +
    // 15 = 20 below the rect's top.
    return contentsRect().top() + (contentsRect().height() - metrics.height()) / 2 +
           metrics.ascent();
}

void HeadingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(QPointF(contentsRect().left(), baseline()), text());
}

}  // namespace pilo
