#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <functional>

namespace pilo {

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

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QString placeholder_;
    bool composing_ = false;
};

}  // namespace pilo
