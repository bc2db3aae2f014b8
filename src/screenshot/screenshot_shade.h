#pragma once

#include "platform/geometry.h"

#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace pilo {

class Screens;

// How dark everything outside the selection gets.
inline constexpr double kScreenshotShadeOpacity = 0.6;
// The selection's border: the desktop's usual "go" green.
inline constexpr QColor kScreenshotSelectionGreen{52, 199, 89};

// Darkens the bounds except where they meet the selection (both in the painter's coordinates):
// an even-odd path of the bounds and that intersection, so the selected pixels stay untouched.
void drawScreenshotShade(QPainter& painter, const QRectF& bounds, const QRectF& selection);

// A frozen display filling the bounds: black first, so an image that does not cover them (or no
// image) never leaves unpainted, and therefore undefined, pixels.
void drawScreenshotSnapshot(QPainter& painter, const QRectF& bounds, const QImage& snapshot);

// A global rectangle in the coordinates of a view showing the display at `viewFrame` (global),
// clipped to the view; empty when they do not meet.
QRect screenshotLocalRect(const Screens& screens, const Rect& viewFrame, const Rect& global);

// The frozen images are painted often while the user moves: in the format the raster engine
// draws fastest.
QImage screenshotPaintableImage(QImage image);

}  // namespace pilo
