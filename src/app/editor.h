#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <functional>

namespace pilo {

class OverlayScrollBar;

// A plain-text view that asks its key handler first and draws a placeholder while empty.
// While an input method composition is open every key goes to the normal text handling, so
// Return commits the composition instead of reaching the handler.
class Editor : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit Editor(QWidget* parent = nullptr);

    // True from the handler means the key was consumed.
    std::function<bool(QKeyEvent*)> keyHandler;

    void setPlaceholder(const QString& placeholder);
    const QString& placeholder() const { return placeholder_; }
    bool isComposing() const { return composing_; }
    // The placeholder shows while there is neither text nor a composition.
    bool placeholderVisible() const;
    // Where the first line of text starts in the viewport; the placeholder starts there too.
    QPointF textOrigin() const;
    // The editor's own scroll bar; none once another one replaced it.
    OverlayScrollBar* overlayScrollBar() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void paintCaret(QPainter& painter);

    QString placeholder_;
    QColor caretColor_;
    bool composing_ = false;
};

}  // namespace pilo
