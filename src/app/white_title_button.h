#pragma once

#include <QColor>
#include <QPushButton>

namespace pilo {

// A push button that draws itself: a rounded rectangle in its bezel colour with the title
// centred in white.
class WhiteTitleButton : public QPushButton {
    Q_OBJECT
  public:
    explicit WhiteTitleButton(const QString& title, QWidget* parent = nullptr);

    void setBezelColor(const QColor& color);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor bezel_;
};

}  // namespace pilo
