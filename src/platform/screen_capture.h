#pragma once

#include "platform/geometry.h"

#include <QImage>

#include <vector>

namespace pilo {

// Images of the screens as they are now.
class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;
    // The image of a rectangle in capture space (top-left origin of the primary display, y
    // down, points) at the given pixel density. Blocks its calling thread; throws GatewayError
    // with the message for the user when no image arrives.
    virtual QImage capture(const Rect& captureRect, double scale) = 0;
};

// The windows on the screens, for click selection.
class WindowList {
  public:
    virtual ~WindowList() = default;
    // Global rectangles of the visible normal windows of other processes, front-most first,
    // clipped to the screens and rounded outwards.
    virtual std::vector<Rect> visibleWindowFrames(double primaryTop,
                                                  const std::vector<Rect>& screens) = 0;
};

}  // namespace pilo
