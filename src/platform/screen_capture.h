#pragma once

#include "platform/geometry.h"

#include <QImage>

#include <vector>

namespace pilo {

// Images of the screens as they are now.
class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;
    // The image of one display, given as its whole frame in capture space (top-left origin of
    // the primary display, y down, points), at `scale` pixels per point: an image of about
    // width × scale by height × scale pixels. A null image when the screen could not be read;
    // other failures may be thrown as Error. Blocks its calling thread and may be called from
    // several threads at once; callers that must not wait long bound the wait themselves.
    virtual QImage capture(const Rect& displayRect, double scale) = 0;

    // Whether the user lets this application read the screens, and asking for it. X11 has no
    // such permission: both answer yes unless a platform says otherwise.
    virtual bool preflightAccess() { return true; }
    virtual bool requestAccess() { return true; }
};

// The windows on the screens, for click selection.
class WindowList {
  public:
    virtual ~WindowList() = default;
    // Global rectangles of the visible normal windows of other processes, front-most first,
    // clipped to the screens and rounded outwards. `scales` are the screens' pixels per point in
    // the same order; a missing one counts as 1.
    virtual std::vector<Rect> visibleWindowFrames(double primaryTop,
                                                  const std::vector<Rect>& screens,
                                                  const std::vector<double>& scales) = 0;
};

}  // namespace pilo
