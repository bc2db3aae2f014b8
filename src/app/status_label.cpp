/*
 * Keeps the full text apart from the shown one and re-elides it to the width on each text change
 * and resize.
 */
#include "app/status_label.h"

namespace pilo {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    // The row may squeeze the label to any width; elide then cuts the text to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Statuses carry the service's own messages: never markup.
    setTextFormat(Qt::PlainText);
}

void StatusLabel::setFullText(const QString& text) {
    fullText_ = text;
    elide();
}

QSize StatusLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void StatusLabel::elide() {
    setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, std::max(0, width())));
}

}  // namespace pilo
