/*
 * Paints one display during a selection in three layers. The frozen image comes first, then a
 * shade with the local selection cut out and a green border inside it, then the usage hint unless
 * the selection overlaps it. The global selection is converted to this view's coordinates on each
 * use through screenshotLocalRect and clipped to the view. setGlobalSelection repaints only on a
 * change. Mouse tracking keeps moves arriving with no button held, and presses and the wheel are
 * accepted here.
 */
#include "screenshot/screenshot_selection_view.h"

#include "screenshot/screenshot_shade.h"
#include "screenshot/screenshot_texts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace pilo {

namespace {

// The hint's line box ends this far below the top edge, starting this far from the left.
constexpr double kHintLeft = 24;
// The hint's baseline is this line minus the font's descent, as paintEvent draws it.
constexpr double kHintBottomFromTop = 48;
constexpr int kHintPixelSize = 17;

}  // namespace

ScreenshotSelectionView::ScreenshotSelectionView(const Screens& screens, const Rect& frame,
                                                 QImage snapshot, QWidget* parent)
    : QWidget(parent),
      screens_(screens),
      frame_(frame),
      snapshot_(screenshotPaintableImage(std::move(snapshot))) {
    // Qt need not clear the background first, which holds because paintEvent fills every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Sized to the frame in whole points, with the fractions truncated.
    resize(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

QString ScreenshotSelectionView::hintText() {
    // Computed once per process: the display session is read on first use and kept for every later
    // view.
    static const QString hint = screenshot_texts::selectionHint(currentDisplaySession());
    return hint;
}

void ScreenshotSelectionView::setGlobalSelection(const Rect& selection) {
    if (selection == globalSelection_) return;
    globalSelection_ = selection;
    update();
}

QRect ScreenshotSelectionView::localSelection() const {
    // screenshotLocalRect gives an empty rectangle when the selection misses this display;
    // intersecting with rect() clips it to the widget.
    return screenshotLocalRect(screens_, frame_, globalSelection_).intersected(rect());
}

QFont ScreenshotSelectionView::hintFont() const {
    QFont font = this->font();
    font.setPixelSize(kHintPixelSize);
    return font;
}

QRectF ScreenshotSelectionView::hintRect() const {
    const QFontMetricsF metrics(hintFont());
    const double height = metrics.height();
    // Example: with a line height of 20 the box runs from y 28 to 48, starts at x 24, and is as
    // wide as the hint's advance.
    return {kHintLeft, kHintBottomFromTop - height, metrics.horizontalAdvance(hintText()), height};
}

bool ScreenshotSelectionView::showsHint() const {
    const QRect selection = localSelection();
    // An empty selection never hides the hint.
    return selection.isEmpty() || !hintRect().intersects(QRectF(selection));
}

void ScreenshotSelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    drawScreenshotSnapshot(painter, bounds, snapshot_);
    const QRect selection = localSelection();
    drawScreenshotShade(painter, bounds, selection);
    if (!selection.isEmpty()) {
        // A 2-wide stroke on a path 1 inside the edge covers exactly the outermost two pixels,
        // so the border sits inside the selection and never on the shade.
        QPen border(kScreenshotSelectionGreen, 2);
        // Miter joins keep the border's corners square and filled.
        border.setJoinStyle(Qt::MiterJoin);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(selection).adjusted(1, 1, -1, -1));
    }
    if (showsHint()) {
        const QFont font = hintFont();
        const QRectF hint = hintRect();
        painter.setFont(font);
        painter.setPen(Qt::white);
        // drawText takes a baseline point, so the descent is taken off the line box's bottom.
        painter.drawText(QPointF(hint.left(), hint.bottom() - QFontMetricsF(font).descent()),
                         hintText());
    }
}

void ScreenshotSelectionView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ScreenshotSelectionView::wheelEvent(QWheelEvent* event) {
    event->accept();
}

}  // namespace pilo
