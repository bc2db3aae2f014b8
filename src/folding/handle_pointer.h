#pragma once

#include "platform/geometry.h"

#include <optional>

namespace pilo {

// Press, drag and click on the folded handle, in system coordinates. A press that moves less
// than the threshold is a click, and a click counts only when released over the handle; once
// the pointer has moved that far the press is a drag to its end.
class HandlePointer {
  public:
    static constexpr double kDragThreshold = 4;

    struct Release {
        // The handle's last proposed frame, when the press was a drag.
        std::optional<Rect> dropped;
        bool click = false;
    };

    // Only the primary button starts anything; `frame` is the handle's frame at that moment.
    void press(Point at, const Rect& frame, bool primary);
    // The frame the handle should follow to, once the press has become a drag.
    std::optional<Rect> move(Point at);
    Release release(Point at, bool primary, bool overHandle);

    // From the primary button's press to its release.
    bool dragging() const { return dragging_; }

  private:
    Rect frameFollowing(Point at) const;

    std::optional<Point> pressPoint_;
    Rect pressFrame_;
    bool didDrag_ = false;
    bool dragging_ = false;
};

}  // namespace pilo
