#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"
#include "screenshot/screenshot_recognition.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

namespace pilo {

// The system font at a size in pixels. Fonts take whole pixel sizes, so a half step measures and
// paints with the whole size below it: a fitted text never overflows its box.
QFont screenshotFont(double size);

// The text wrapped at any character to `width` in the system font of `size`: its extent.
Size screenshotMeasuredText(const QString& text, double size, double width);

// The system font at which the wrapped text fits the box (see screenshotFittedFontSize).
QFont screenshotFittedFont(const QString& text, const Rect& box);

// Paints translation i over line i (only where both exist) into a canvas of `canvas` size whose
// top-left corner is the painter's origin: the line's background colour a little beyond the line,
// then the translation in its text colour, wrapped at characters in the largest font that fits.
// A line whose translation is a null text is left as captured.
// `under`, the pixels below the canvas at any density, lets the cover reach the glyphs' whole
// extent, which the recognised boxes cut short (see screenshotGlyphCover).
void drawScreenshotTranslations(QPainter& painter, Size canvas,
                                const std::vector<ScreenshotLine>& lines,
                                const QStringList& translations, const QImage& under = {});

// How far a line's cover reaches, top-left rectangle in canvas points: `fill` and the glyphs of
// `under` that it cuts, followed outside it through pixels that differ from the line's
// background, up to 30 % of the line's height above and below and 50 % at either end. A border
// or word beyond a gap is not joined to them and stays; nothing grows when the box's background
// is not what surrounds it.
QRectF screenshotGlyphCover(const QRectF& fill, double lineHeight, const QImage& under, Size canvas,
                            const QColor& background);

// The cropped image with the translations painted in exactly as on a canvas of `canvas` size, at
// the image's own pixel density. The image itself when the translations are hidden or there are
// none; none when the canvas has no area or the picture cannot be made.
std::optional<QImage> screenshotImageWithTranslations(const QImage& image, Size canvas,
                                                      const std::vector<ScreenshotLine>& lines,
                                                      const QStringList& translations,
                                                      bool showsTranslation);

// The frozen displays' pixels under `frame` (global), filling a painter whose origin is the
// frame's top-left corner; black where no display is.
void drawScreenshotDisplays(QPainter& painter, const Rect& frame,
                            const std::vector<ScreenshotDisplay>& displays);

}  // namespace pilo
