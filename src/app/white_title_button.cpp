/*
 * Paints a push button itself as a filled rounded rectangle with its title centred in white, sized
 * from the title's font metrics. The bezel colour starts as the system green.
 */
#include "app/white_title_button.h"

#include "app/colors.h"
#include "app/system_font.h"

#include <QPainter>
#include <QPainterPath>

namespace pilo {

WhiteTitleButton::WhiteTitleButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent), bezel_(colors::systemGreen()) {
    setFont(systemFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
}

void WhiteTitleButton::setBezelColor(const QColor& color) {
    // An invalid colour resets the bezel to the system green; update() schedules the repaint.
    bezel_ = color.isValid() ? color : colors::systemGreen();
    update();
}

QSize WhiteTitleButton::sizeHint() const {
    const QSize title =
        fontMetrics().size(Qt::TextSingleLine, text().isEmpty() ? QStringLiteral("翻译") : text());
    // For example, a 40×16 title gives a 64×24 hint, and a 20-high title gives a height of 28.
    return {title.width() + 24, std::max(24, title.height() + 8)};
}

void WhiteTitleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = bezel_;
    if (isDown()) {
        // While pressed, each channel is scaled to 88%; fromRgbF also makes the fill fully opaque.
        fill = QColor::fromRgbF(fill.redF() * 0.88f, fill.greenF() * 0.88f, fill.blueF() * 0.88f);
    }
    // A disabled button draws both the fill and the text at 48% opacity.
    if (!isEnabled()) painter.setOpacity(0.48);
    QPainterPath path;
    // The rectangle is inset by one pixel so that the antialiased edge is not clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    painter.fillPath(path, fill);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace pilo
