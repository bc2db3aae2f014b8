#pragma once

#include "platform/geometry.h"

#include <optional>

namespace pilo {

// The handle panel as the folding rules drive it, in system coordinates.
class FoldedHandleView {
  public:
    virtual ~FoldedHandleView() = default;

    virtual Rect frame() const = 0;
    virtual bool isVisible() const = 0;
    // The primary button is held on it (pressed or dragging).
    virtual bool isDragging() const = 0;
    // The pointer is over it, as the desktop last told.
    virtual bool isUnderPointer() const = 0;

    virtual void setFrame(const Rect& frame) = 0;
    // Shows it above other windows without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // A strip on that edge, or the free icon.
    virtual void setAppearance(std::optional<DockEdge> edge) = 0;
    // The magnet highlight of a sibling's handle nearby.
    virtual void highlight(bool on) = 0;
    // Highlight with the indicator drawn in: a glide towards a sibling begins.
    virtual void pullIn() = 0;
    // A short flash of the border: linked up beside a sibling.
    virtual void pulseLink() = 0;
};

}  // namespace pilo
