/*
 * Paints the chosen selection as a widget the size of the frame. It draws the frozen display
 * images first. When translations are shown and there are any, it draws each translated line over
 * its text. Last comes a two-pixel green border. The setters replace the lines, the translations
 * or the visibility and schedule a repaint. screenshot() hands the same lines, translations and
 * flag, with the widget's current size, to screenshotImageWithTranslations for a given image.
 */
#include "screenshot/screenshot_canvas.h"

#include "screenshot/screenshot_shade.h"
#include "screenshot/screenshot_translation_painting.h"

#include <QPainter>

namespace pilo {

ScreenshotCanvas::ScreenshotCanvas(const Rect& frame, std::vector<ScreenshotDisplay> displays,
                                   QWidget* parent)
    : QWidget(parent), frame_(frame), displays_(std::move(displays)) {
    for (ScreenshotDisplay& display : displays_) {
        // The images are passed through screenshotPaintableImage once, here, so that each paint
        // can draw them as they are.
        display.image = screenshotPaintableImage(std::move(display.image));
    }
    // The widget promises to cover every pixel itself, so Qt skips erasing the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse events go to whatever lies under the canvas.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fractional frame sizes are truncated: a frame 300.7 wide gives a widget 300 pixels wide.
    resize(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

void ScreenshotCanvas::setLines(std::vector<ScreenshotLine> lines) {
    lines_ = std::move(lines);
    update();
}

void ScreenshotCanvas::setTranslations(QStringList translations) {
    translations_ = std::move(translations);
    update();
}

void ScreenshotCanvas::setShowsTranslation(bool shows) {
    showsTranslation_ = shows;
    update();
}

std::optional<QImage> ScreenshotCanvas::screenshot(const QImage& original) const {
    return screenshotImageWithTranslations(original, Size{double(width()), double(height())},
                                           lines_, translations_, showsTranslation_);
}

void ScreenshotCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The target rect is anchored at the frame's maxY edge. If resize dropped a fraction of the
    // height, that fraction is lost at the minY side.
    const Size size{double(width()), double(height())};
    drawScreenshotDisplays(
        painter, Rect(frame_.minX(), frame_.maxY() - size.height, size.width, size.height),
        displays_);
    if (showsTranslation_ && !translations_.isEmpty()) {
        // The frozen pixels under the canvas, so each cover finds its line's whole glyphs.
        QImage under(width(), height(), QImage::Format_ARGB32_Premultiplied);
        // Black matches what a crop shows outside every display, so the covers read the same
        // pixels the user sees.
        under.fill(Qt::black);
        QPainter probe(&under);
        drawScreenshotDisplays(
            probe, Rect(frame_.minX(), frame_.maxY() - size.height, size.width, size.height),
            displays_);
        probe.end();
        drawScreenshotTranslations(painter, size, lines_, translations_, under);
    }
    // A 2-pixel pen is centred on its path. Insetting the rect by 1 keeps the whole stroke inside
    // the widget, and the mitre join keeps the corners square.
    QPen border(kScreenshotSelectionGreen, 2);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace pilo
