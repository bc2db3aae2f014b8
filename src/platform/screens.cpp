/*
 * Adapts the index-based screen lookup and the primary-screen top to lists of ScreenDescription,
 * so callers holding whole descriptions need not build rectangle lists themselves.
 */
#include "platform/screens.h"

namespace pilo {

std::optional<ScreenDescription> screenForFrame(const Rect& rect,
                                                std::span<const ScreenDescription> screens) {
    std::vector<Rect> visibleFrames;
    visibleFrames.reserve(screens.size());
    for (const ScreenDescription& screen : screens) visibleFrames.push_back(screen.visibleFrame);
    // The visible frames keep the screens' order, so the index found selects the matching
    // description.
    if (const auto index = screenForFrame(rect, visibleFrames)) return screens[*index];
    return std::nullopt;
}

double primaryTop(std::span<const ScreenDescription> screens) {
    return screens.empty() ? 0 : screens.front().frame.maxY();
}

}  // namespace pilo
