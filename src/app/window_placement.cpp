#include "app/window_placement.h"

#include <algorithm>

namespace pilo {

QRect translationWindowPlacement(const QRect& visibleFrame, const QSize& windowSize) {
    const int freeHalf = std::max(0, (visibleFrame.width() - windowSize.width()) / 2);
    const int inset = std::min(64, freeHalf);
    const int right = visibleFrame.x() + visibleFrame.width() - inset;
    const int x = right - windowSize.width();
    const int y = visibleFrame.y() + (visibleFrame.height() - windowSize.height()) / 2;
    return {QPoint(x, y), windowSize};
}

}  // namespace pilo
