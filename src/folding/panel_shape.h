#pragma once

#include <QRegion>

class QImage;
class QSize;
class QWidget;

namespace pilo {

class DesktopInput;

// The outline of a frameless panel with rounded corners. Where a compositor runs, the panel is
// translucent and its corners blend with what lies beneath; where none runs, translucent pixels
// would show black, so the panel is cut out along its outline by a window mask instead (and
// paints that outline without smoothing, so no half-covered pixel remains).
class PanelShape {
  public:
    // Before the panel's native window exists: whether it can ever be translucent.
    PanelShape(QWidget& panel, const DesktopInput& desktop);

    // Call whenever the panel is about to show or its outline changed.
    void apply(const QRegion& outline);
    // The outline is cut out by a mask right now.
    bool cutOut() const { return cutOut_; }

    static QRegion roundedRect(const QSize& size, qreal radius);
    // The pixels an image covers at least half, and the image with exactly those pixels, fully
    // opaque: what a cut-out panel shows of a picture with soft edges.
    static QRegion opaquePart(const QImage& image);
    static QImage withoutHalfCover(const QImage& image);

  private:
    QWidget& panel_;
    const DesktopInput& desktop_;
    bool translucent_ = false;
    bool cutOut_ = true;
};

}  // namespace pilo
