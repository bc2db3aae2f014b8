#pragma once

#include "platform/geometry.h"

#include <QImage>
#include <QWidget>

namespace pilo {

class Screens;

// A frozen display under the shade with one rectangle left clear, behind a result that is shown
// over the screen. It takes every press and wheel turn, so nothing below reacts while it is up.
// Opaque: it paints every pixel.
class ScreenshotBackdrop final : public QWidget {
  public:
    // `frame` is the global frame of the panel it fills; a null snapshot shows black.
    ScreenshotBackdrop(const Screens& screens, const Rect& frame, QImage snapshot,
                       QWidget* parent = nullptr);

    // The rectangle left clear, global.
    void setSelection(const Rect& selection);
    const Rect& selection() const { return selection_; }
    const QImage& snapshot() const { return snapshot_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    const Screens& screens_;
    Rect frame_;
    QImage snapshot_;
    Rect selection_;
};

}  // namespace pilo
