#pragma once

#include "platform/geometry.h"

#include <QImage>

#include <vector>

namespace pilo {

// The bounding box of the displays, in capture space.
Rect desktopBounds(const std::vector<Rect>& displays);

// The part of an image of the whole desktop (covering `bounds`, in capture space) that shows one
// display, at `scale` pixels per point. A desktop may report its image at one scale for all
// displays while a display runs at another: the part is resampled to the display's own size.
// Null when the image is empty or the display lies outside the bounds.
QImage displayImageFromDesktop(const QImage& desktop, const Rect& bounds, const Rect& display,
                               double scale);

}  // namespace pilo
