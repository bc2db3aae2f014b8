#pragma once

#include "platform/geometry.h"

#include <QImage>
#include <QWidget>

namespace pilo {

class Screens;

// One display during a selection: its frozen image under the shade, the selection left clear
// and framed in green, and the usage hint in the top-left corner unless the selection covers it.
// Opaque: it paints every pixel, so nothing turns black without a compositor.
class ScreenshotSelectionView final : public QWidget {
  public:
    // `frame` is the display's global frame; the view is meant to fill a panel of that frame.
    ScreenshotSelectionView(const Screens& screens, const Rect& frame, QImage snapshot,
                            QWidget* parent = nullptr);

    static QString hintText();

    // Global; an unchanged rectangle causes no repaint.
    void setGlobalSelection(const Rect& selection);
    const Rect& globalSelection() const { return globalSelection_; }
    const QImage& snapshot() const { return snapshot_; }

    // The selection in this view's coordinates, clipped to the view.
    QRect localSelection() const;
    // Where the hint sits, in this view's coordinates.
    QRectF hintRect() const;
    // False while the selection covers part of the hint.
    bool showsHint() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Presses other than the left button and the wheel do nothing here.
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    QFont hintFont() const;

    const Screens& screens_;
    Rect frame_;
    QImage snapshot_;
    Rect globalSelection_;
};

}  // namespace pilo
