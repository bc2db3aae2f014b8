#pragma once

#include "platform/screens.h"

namespace pilo {

// The screens of the running QGuiApplication, read afresh on every call so that a changed
// display configuration shows at once. Main thread only.
class QtScreens final : public Screens {
  public:
    std::vector<ScreenDescription> screens() const override;

    Rect fromNative(const QRect& rect) const override;
    QRect toNative(const Rect& rect) const override;
    Point fromNative(const QPoint& point) const override;
    QPoint toNative(Point point) const override;

    // The primary screen's bottom edge in the toolkit's coordinates: the line that becomes y = 0.
    static double nativePrimaryTop();
};

}  // namespace pilo
