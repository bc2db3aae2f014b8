#include "app/editor.h"

#include "app/colors.h"
#include "app/overlay_scroll_bar.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace pilo {

namespace {
// The text inset: 6 points from the sides, 2 from the top and bottom.
constexpr int kInsetWidth = 6;
constexpr int kInsetHeight = 2;
constexpr int kCaretWidth = 1;
}  // namespace

Editor::Editor(QWidget* parent) : QPlainTextEdit(parent), caretColor_(colors::green()) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBar(new OverlayScrollBar);
    // The bar lies over the text's edge, so it must stay above the text.
    verticalScrollBar()->parentWidget()->raise();
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The document margin applies on every side; the viewport margins add the rest of the
    // wider horizontal inset, and on the right the room of the scroll bar, which would
    // otherwise lie over the ends of the lines.
    document()->setDocumentMargin(kInsetHeight);
    setViewportMargins(kInsetWidth - kInsetHeight, 0, OverlayScrollBar::kKnobReach - kInsetHeight,
                       0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    // The toolkit draws its caret in the text colour; the editor draws its own.
    setCursorWidth(0);
}

void Editor::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    viewport()->update();
}

bool Editor::placeholderVisible() const {
    // An open composition is text being typed even while the document is still empty.
    return !placeholder_.isEmpty() && document()->isEmpty() && !composing_;
}

QPointF Editor::textOrigin() const {
    const QTextBlock first = document()->firstBlock();
    QPointF origin = blockBoundingGeometry(first).translated(contentOffset()).topLeft();
    if (const QTextLayout* layout = first.layout(); layout != nullptr && layout->lineCount() > 0) {
        origin += layout->lineAt(0).position();
    }
    return origin;
}

OverlayScrollBar* Editor::overlayScrollBar() const {
    return dynamic_cast<OverlayScrollBar*>(verticalScrollBar());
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
    viewport()->update();
}

void Editor::focusOutEvent(QFocusEvent* event) {
    // Leaving the editor ends any composition the input method had open.
    composing_ = false;
    QPlainTextEdit::focusOutEvent(event);
}

void Editor::enterEvent(QEnterEvent* event) {
    if (OverlayScrollBar* bar = overlayScrollBar()) bar->setPointerInView(true);
    QPlainTextEdit::enterEvent(event);
}

void Editor::leaveEvent(QEvent* event) {
    if (OverlayScrollBar* bar = overlayScrollBar()) bar->setPointerInView(false);
    QPlainTextEdit::leaveEvent(event);
}

void Editor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    paintCaret(painter);
    if (!placeholderVisible()) return;
    painter.setFont(font());
    painter.setPen(colors::tertiaryLabel());
    const QPointF origin = textOrigin();
    const QRectF area(origin.x(), origin.y(), std::max(0, viewport()->width() - 40), 80);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

// Where and when the toolkit would draw its caret (blinking, focus, compositions), in the
// caret colour.
void Editor::paintCaret(QPainter& painter) {
    if (isReadOnly() && !(textInteractionFlags() & Qt::TextSelectableByKeyboard)) return;
    const int position = getPaintContext().cursorPosition;
    if (position == -1) return;
    QTextBlock block;
    int inBlock = 0;
    if (position < -1) {
        // Inside a composition: the position counts from the composition's start.
        block = textCursor().block();
        if (block.layout() == nullptr || block.layout()->preeditAreaText().isEmpty()) return;
        inBlock = block.layout()->preeditAreaPosition() - (position + 2);
    } else {
        block = document()->findBlock(position);
        inBlock = position - block.position();
    }
    if (!block.isValid() || !block.isVisible() || block.layout() == nullptr) return;
    const QTextLine line = block.layout()->lineForTextPosition(inBlock);
    if (!line.isValid()) return;
    const QPointF origin = blockBoundingGeometry(block).translated(contentOffset()).topLeft();
    // Filled, not drawn like the toolkit's caret, which inverts what lies under it.
    painter.fillRect(QRectF(origin.x() + line.cursorToX(inBlock), origin.y() + line.y(),
                            kCaretWidth, line.height()),
                     caretColor_);
}

}  // namespace pilo
