/*
 * Turns one primary-button press into either a click or a drag. A drag moves the handle's frame by
 * the pointer's offset from the press point, keeping its size. All state lives between press() and
 * release().
 */
#include "folding/handle_pointer.h"

#include <cmath>

namespace pilo {

void HandlePointer::press(Point at, const Rect& frame, bool primary) {
    if (!primary) return;
    dragging_ = true;
    pressPoint_ = at;
    pressFrame_ = frame;
    didDrag_ = false;
}

std::optional<Rect> HandlePointer::move(Point at) {
    if (!pressPoint_) return std::nullopt;
    // Moving 4 or more, as from (100, 100) to (103, 103), about 4.24, makes it a drag that stays
    // one even if the pointer comes back.
    if (std::hypot(at.x - pressPoint_->x, at.y - pressPoint_->y) >= kDragThreshold) {
        didDrag_ = true;
    }
    if (!didDrag_) return std::nullopt;
    return frameFollowing(at);
}

HandlePointer::Release HandlePointer::release(Point at, bool primary, bool overHandle) {
    Release outcome;
    if (pressPoint_ && primary) {
        if (didDrag_) {
            outcome.dropped = frameFollowing(at);
        } else {
            outcome.click = overHandle;
        }
    }
    // Any release ends the press, a non-primary one too.
    pressPoint_.reset();
    didDrag_ = false;
    dragging_ = false;
    return outcome;
}

Rect HandlePointer::frameFollowing(Point at) const {
    return {Point{pressFrame_.minX() + (at.x - pressPoint_->x),
                  pressFrame_.minY() + (at.y - pressPoint_->y)},
            pressFrame_.size};
}

}  // namespace pilo
