#pragma once

#include "platform/geometry.h"

namespace pilo {

class ScreenshotSelectionSession;

// What a selection session is shown on: the panels over the displays on a desktop, something
// simpler in tests. It reports the user's input to the session it was shown for, mouse events
// through `handle` and cancelling (Escape, the right button) through `cancel`, until `close`.
class ScreenshotSelectionSurface {
  public:
    virtual ~ScreenshotSelectionSurface() = default;

    // Covers the session's displays with their frozen images and captures the input.
    virtual void show(ScreenshotSelectionSession& session) = 0;
    // Takes everything off the screen and releases the input; again does nothing.
    virtual void close() = 0;
    // The highlighted rectangle, global; the zero rectangle highlights nothing.
    virtual void setSelection(const Rect& selection) = 0;
    // Where the pointer is now, global.
    virtual Point pointerLocation() const = 0;
};

}  // namespace pilo
