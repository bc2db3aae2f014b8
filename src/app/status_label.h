#pragma once

#include <QLabel>

namespace pilo {

// A one-line label that truncates its text at the tail when space is short.
class StatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString fullText_;
};

}  // namespace pilo
