/*
 * Paints translations over recognised text lines and composites the frozen displays, with geometry
 * arriving in bottom-left canvas points and converted to the painter's top-left coordinates by
 * topLeftRect. drawScreenshotTranslations places each line's boxes, fits a font size to each
 * translation and passes all sizes through screenshotSharedFontSizes. It then paints every cover
 * first and every text second. Each cover is the line's fill box grown by screenshotGlyphCover to
 * the glyph pixels of `under` that the box cuts. screenshotImageWithTranslations runs the same
 * painting on a copy of the crop, scaled from canvas points to image pixels.
 */
#include "screenshot/screenshot_translation_painting.h"

#include "screenshot/screenshot_overlay_layout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace pilo {

namespace {

// Far more than any line needs: only the width limits the layout.
constexpr double kUnboundedHeight = 100000;
// Measuring and drawing share these flags, so the extent measured for a fitted size is the one
// painted.
constexpr int kWrapFlags = Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop;

// Bottom-left rectangle of a canvas to the painter's top-left one.
QRectF topLeftRect(const Rect& rect, Size canvas) {
    // A canvas 100 high and a rect with minY 10, maxY 30 give top 70 and height 20.
    return QRectF(rect.minX(), canvas.height - rect.maxY(), rect.width(), rect.height());
}

// Close enough to the background to be no part of a glyph (anti-aliased edges fade into it).
constexpr int kInkDifference = 48;
// Above this share of ink in the ring around a box, the box's background is taken as different
// from its surroundings.
constexpr double kMostlyInk = 0.5;

// Any one channel further than 48 from the background counts: on white, (200, 250, 250) differs by
// 55 in red, so it is ink.
bool isInk(QRgb pixel, const QColor& background) {
    return std::abs(qRed(pixel) - background.red()) > kInkDifference ||
           std::abs(qGreen(pixel) - background.green()) > kInkDifference ||
           std::abs(qBlue(pixel) - background.blue()) > kInkDifference;
}

}  // namespace

QRectF screenshotGlyphCover(const QRectF& fill, double lineHeight, const QImage& under, Size canvas,
                            const QColor& background) {
    // Without pixels or a canvas area there is no scale between points and pixels, so the fill is
    // returned unchanged.
    if (under.isNull() || !(canvas.width > 0) || !(canvas.height > 0)) return fill;
    // Pixels per canvas point; an image 200 wide over a canvas 100 wide gives 2.
    const double sx = under.width() / canvas.width;
    const double sy = under.height() / canvas.height;
    // Pixel bounds of the cover so far and of how far it may grow.
    int left = std::max(0, static_cast<int>(std::floor(fill.left() * sx)));
    int right = std::min(under.width(), static_cast<int>(std::ceil(fill.right() * sx)));
    int top = std::max(0, static_cast<int>(std::floor(fill.top() * sy)));
    int bottom = std::min(under.height(), static_cast<int>(std::ceil(fill.bottom() * sy)));
    // The box lies wholly off the image once clamped.
    if (left >= right || top >= bottom) return fill;
    const int reachX = static_cast<int>(std::ceil(0.5 * lineHeight * sx));
    const int reachY = static_cast<int>(std::ceil(0.3 * lineHeight * sy));
    const int minLeft = std::max(0, left - reachX);
    const int maxRight = std::min(under.width(), right + reachX);
    const int minTop = std::max(0, top - reachY);
    const int maxBottom = std::min(under.height(), bottom + reachY);
    const QImage pixels = under.convertToFormat(QImage::Format_ARGB32);
    // left, top, right and bottom grow during the fill, so inside() must test these fixed copies
    // of the original box.
    const int innerLeft = left, innerTop = top, innerRight = right, innerBottom = bottom;
    const auto inside = [&](int x, int y) {
        return x >= innerLeft && x < innerRight && y >= innerTop && y < innerBottom;
    };
    // Around a box whose background is not what surrounds it, there are no glyphs to follow.
    int around = 0;
    int aroundInk = 0;
    // Counts the ring between the box and its reach, the only pixels the fill can add.
    for (int y = minTop; y < maxBottom; ++y) {
        for (int x = minLeft; x < maxRight; ++x) {
            if (inside(x, y)) continue;
            ++around;
            aroundInk += isInk(pixels.pixel(x, y), background) ? 1 : 0;
        }
    }
    // An empty ring, as when the reach is zero, leaves nothing to follow.
    if (around == 0 || aroundInk > kMostlyInk * around) return fill;
    // The glyphs the box cuts: ink outside it joined to ink on its edge. A border or a word
    // beyond a gap is not joined, so it is left alone.
    const int w = maxRight - minLeft;
    // One mark per pixel of the reach window, indexed from its top-left corner.
    std::vector<char> seen(static_cast<std::size_t>(w * (maxBottom - minTop)), 0);
    std::vector<QPoint> pending;
    const auto visit = [&](int x, int y) {
        if (x < minLeft || x >= maxRight || y < minTop || y >= maxBottom) return;
        char& mark = seen[static_cast<std::size_t>((y - minTop) * w + (x - minLeft))];
        if (mark || !isInk(pixels.pixel(x, y), background)) return;
        mark = 1;
        pending.emplace_back(x, y);
    };
    // Seeds are the ink pixels on the box's four edges; glyphs that never touch an edge are not
    // followed.
    for (int y = innerTop; y < innerBottom; ++y) {
        visit(innerLeft, y);
        visit(innerRight - 1, y);
    }
    for (int x = innerLeft; x < innerRight; ++x) {
        visit(x, innerTop);
        visit(x, innerBottom - 1);
    }
    // A depth-first fill with an explicit stack, so a large glyph cannot overflow the call stack;
    // only pixels outside the box widen the bounds.
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        if (!inside(p.x(), p.y())) {
            left = std::min(left, p.x());
            right = std::max(right, p.x() + 1);
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y() + 1);
        }
        // Eight neighbours, so diagonal strokes stay joined; neighbours inside the box are
        // skipped, so the fill only moves outward.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (!inside(p.x() + dx, p.y() + dy)) visit(p.x() + dx, p.y() + dy);
            }
        }
    }
    // One pixel more on every side for the faint edge of anti-aliased glyphs.
    return QRectF(std::max(0, left - 1) / sx, std::max(0, top - 1) / sy,
                  (std::min(under.width(), right + 1) - std::max(0, left - 1)) / sx,
                  (std::min(under.height(), bottom + 1) - std::max(0, top - 1)) / sy)
        .united(fill);
}

QFont screenshotFont(double size) {
    QFont font = QGuiApplication::font();
    // Floors to whole pixels, at least 1: 12.7 paints at 12, so a size fitted by measuring never
    // overflows.
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(size))));
    return font;
}

Size screenshotMeasuredText(const QString& text, double size, double width) {
    const QFontMetricsF metrics(screenshotFont(size));
    // The height is unbounded so that only the width decides where the text wraps.
    const QRectF measured =
        metrics.boundingRect(QRectF(0, 0, width, kUnboundedHeight), kWrapFlags, text);
    return {measured.width(), measured.height()};
}

QFont screenshotFittedFont(const QString& text, const Rect& box) {
    return screenshotFont(screenshotFittedFontSize(box.size, [&text](double size, double width) {
        return screenshotMeasuredText(text, size, width);
    }));
}

void drawScreenshotTranslations(QPainter& painter, Size canvas,
                                const std::vector<ScreenshotLine>& lines,
                                const QStringList& translations, const QImage& under) {
    // Lines or translations beyond the shorter list are ignored.
    const std::size_t count = std::min(lines.size(), static_cast<std::size_t>(translations.size()));
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    // An empty slot marks a line that gets neither cover nor text.
    std::vector<std::optional<ScreenshotLineBoxes>> placed(count);
    std::vector<double> heights(count, 0);
    std::vector<double> sizes(count, 0);
    for (std::size_t index = 0; index < count; ++index) {
        const Rect frame = screenshotLineFrame(lines[index].bounds, canvas);
        // A degenerate frame would give boxes with no area.
        if (!(frame.width() > 0) || !(frame.height() > 0)) continue;
        if (translations[static_cast<qsizetype>(index)].isNull()) continue;  // left as captured
        placed[index] = screenshotLineBoxes(frame, canvas);
        const Rect& text = placed[index]->text;
        if (text.isEmpty()) continue;
        const QString& translation = translations[static_cast<qsizetype>(index)];
        // Lines without a text box keep height and size 0 in the lists handed on for sharing.
        heights[index] = text.height();
        sizes[index] =
            screenshotFittedFontSize(text.size, [&translation](double size, double width) {
                return screenshotMeasuredText(translation, size, width);
            });
    }
    sizes = screenshotSharedFontSizes(heights, std::move(sizes));
    // Every cover first: a line's cover may reach into its neighbour's, never over its text.
    for (std::size_t index = 0; index < count; ++index) {
        if (!placed[index]) continue;
        // The cover's reach is measured from the whole line frame, not from the smaller text box.
        const double height = screenshotLineFrame(lines[index].bounds, canvas).height();
        painter.fillRect(screenshotGlyphCover(topLeftRect(placed[index]->fill, canvas), height,
                                              under, canvas, lines[index].background),
                         lines[index].background);
    }
    for (std::size_t index = 0; index < count; ++index) {
        if (!placed[index]) continue;
        const ScreenshotLine& line = lines[index];
        const ScreenshotLineBoxes& boxes = *placed[index];
        if (boxes.text.isEmpty()) continue;
        const QString& translation = translations[static_cast<qsizetype>(index)];
        painter.setFont(screenshotFont(sizes[index]));
        painter.setPen(line.foreground);
        painter.drawText(topLeftRect(boxes.text, canvas), kWrapFlags, translation);
    }
    painter.restore();
}

std::optional<QImage> screenshotImageWithTranslations(const QImage& image, Size canvas,
                                                      const std::vector<ScreenshotLine>& lines,
                                                      const QStringList& translations,
                                                      bool showsTranslation) {
    // Hidden or absent translations export the crop unpainted.
    if (!showsTranslation || translations.isEmpty()) return image;
    if (!(canvas.width > 0) || !(canvas.height > 0)) return std::nullopt;
    QImage picture(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return std::nullopt;
    // Black beneath, so transparent pixels of the crop export as they show on screen.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), image,
                      QRectF(0, 0, image.width(), image.height()));
    // A crop 400 pixels wide over a canvas 200 wide scales by 2, so canvas points land on their
    // pixels.
    painter.scale(image.width() / canvas.width, image.height() / canvas.height);
    // The crop itself is `under`, so the covers follow the same glyphs as on screen.
    drawScreenshotTranslations(painter, canvas, lines, translations, image);
    painter.end();
    return picture;
}

void drawScreenshotDisplays(QPainter& painter, const Rect& frame,
                            const std::vector<ScreenshotDisplay>& displays) {
    // Black stays wherever no display covers the frame.
    painter.fillRect(QRectF(0, 0, frame.width(), frame.height()), Qt::black);
    for (const ScreenshotDisplay& display : displays) {
        const Rect common = display.frame.intersected(frame);
        if (common.isEmpty() || display.image.isNull() || !(display.frame.width() > 0)) continue;
        // Each display's own density: an image 2880 pixels wide over a frame 1440 wide gives 2.
        const double scale = display.image.width() / display.frame.width();
        // Image rows run downward from the frame's top: with frame maxY 900, common maxY 800 and
        // scale 2, the source starts at row 200.
        const QRectF source((common.minX() - display.frame.minX()) * scale,
                            (display.frame.maxY() - common.maxY()) * scale, common.width() * scale,
                            common.height() * scale);
        // Target in points from the frame's top-left corner, the painter's origin.
        const QRectF target(common.minX() - frame.minX(), frame.maxY() - common.maxY(),
                            common.width(), common.height());
        painter.drawImage(target, display.image, source);
    }
}

}  // namespace pilo
