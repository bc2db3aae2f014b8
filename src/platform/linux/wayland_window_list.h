#pragma once

#include "platform/screen_capture.h"

namespace pilo {

// Wayland shows no client the windows of others: click selection offers none, dragging works.
class WaylandWindowList final : public WindowList {
  public:
    std::vector<Rect> visibleWindowFrames(double, const std::vector<Rect>&,
                                          const std::vector<double>&) override {
        return {};
    }
};

}  // namespace pilo
