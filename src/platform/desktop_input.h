#pragma once

#include "platform/geometry.h"

class QWindow;

namespace pilo {

// The pointer as the whole desktop sees it, not only over our windows.
struct PointerState {
    // System coordinates.
    Point location;
    // Some mouse button is held, wherever the pointer is (a drag in another application too).
    bool buttonsDown = false;

    friend bool operator==(const PointerState&, const PointerState&) = default;
};

// What the user is doing on the desktop and what the desktop asks of us, read when needed: the
// folding rules ask ten times a second, so every answer is cheap. Main thread only.
class DesktopInput {
  public:
    virtual ~DesktopInput() = default;

    virtual PointerState pointer() const = 0;

    // Facts about one window of ours.
    // It has the keyboard focus.
    virtual bool isActive(const QWindow* window) const = 0;
    virtual bool isMinimized(const QWindow* window) const = 0;
    // The user is resizing it by its frame right now.
    virtual bool isInLiveResize(const QWindow* window) const = 0;

    // The user hid the whole application (its windows come back when it is unhidden).
    virtual bool applicationHidden() const = 0;
    virtual void setApplicationHidden(bool hidden) = 0;

    // The desktop's wish for changes without animation.
    virtual bool reduceMotion() const = 0;
    // A compositor draws the desktop, so translucent window pixels blend with what lies beneath;
    // without one they show black.
    virtual bool compositing() const = 0;
};

}  // namespace pilo
