#pragma once

#include "platform/geometry.h"

#include <QColor>

namespace pilo {

struct ScreenshotPixels;

struct ScreenshotColors {
    QColor background = Qt::white;
    QColor foreground = Qt::black;
};

// The colour behind a line of text and the colour of the text itself, estimated from about 4000
// pixels in and around the line's box (normalised to the image, origin at the bottom-left).
// A box with nothing left after clipping to the image gives the defaults, white and black.
ScreenshotColors screenshotColors(const ScreenshotPixels& pixels, const Rect& bounds);

}  // namespace pilo
