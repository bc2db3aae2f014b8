/*
 * Computes where the translation window opens, using the first screen the list reports.
 */
#include "app/window_placement.h"

#include <algorithm>

namespace pilo {

Rect translationWindowPlacement(const Rect& visibleFrame, Size windowSize) {
    // With a frame 1440 wide and a window 400 wide, freeHalf is 520 and the inset is 64. With a
    // frame 440 wide, the inset is 20. If the window is wider than the frame, the inset is 0.
    const double freeHalf = std::max(0.0, (visibleFrame.width() - windowSize.width) / 2);
    const double inset = std::min(64.0, freeHalf);
    return {visibleFrame.maxX() - inset - windowSize.width,
            visibleFrame.midY() - windowSize.height / 2, windowSize.width, windowSize.height};
}

std::optional<Rect> translationWindowPlacement(const Screens& screens, Size windowSize) {
    const std::vector<ScreenDescription> list = screens.screens();
    if (list.empty()) return std::nullopt;
    return translationWindowPlacement(list.front().visibleFrame, windowSize);
}

}  // namespace pilo
