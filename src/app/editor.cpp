#include "app/editor.h"

#include "app/colors.h"

#include <QInputMethodEvent>
#include <QPainter>

namespace pilo {

namespace {
constexpr int kInsetWidth = 6;
constexpr int kInsetHeight = 2;
}  // namespace

Editor::Editor(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(kInsetWidth - 4, 0, 0, 0);
    document()->setDocumentMargin(kInsetHeight + 2);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
}

void Editor::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    viewport()->update();
}

void Editor::keyPressEvent(QKeyEvent* event) {
    if (!composing_ && keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Editor::inputMethodEvent(QInputMethodEvent* event) {
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void Editor::focusOutEvent(QFocusEvent* event) {
    // Leaving the editor ends any composition the input method had open.
    composing_ = false;
    QPlainTextEdit::focusOutEvent(event);
}

void Editor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty() || placeholder_.isEmpty()) return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(colors::tertiaryLabel());
    const QRect area(kInsetWidth + 5 - (kInsetWidth - 4), kInsetHeight + 2,
                     std::max(0, viewport()->width() - 40), 80);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

}  // namespace pilo
