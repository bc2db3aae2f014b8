#pragma once

#include "platform/screens.h"

#include <utility>
#include <vector>

namespace pilo::test {

// Screens a test lays out itself, in system coordinates. The native side is a top-left space
// whose primary screen ends at `nativePrimaryTop`, as the desktop would report it; replace
// `descriptions` to simulate a display change.
class FakeScreens final : public Screens {
  public:
    std::vector<ScreenDescription> descriptions;
    double nativePrimaryTop = 0;

    FakeScreens() = default;
    FakeScreens(std::vector<ScreenDescription> descriptions, double nativePrimaryTop)
        : descriptions(std::move(descriptions)), nativePrimaryTop(nativePrimaryTop) {}
    // The usual desktop: the primary screen's top-left corner at the native origin.
    explicit FakeScreens(std::vector<ScreenDescription> list)
        : descriptions(std::move(list)), nativePrimaryTop(primaryTop(descriptions)) {}

    std::vector<ScreenDescription> screens() const override { return descriptions; }

    Rect fromNative(const QRect& rect) const override {
        return flippedRect(rectFromQRect(rect), nativePrimaryTop);
    }
    QRect toNative(const Rect& rect) const override {
        return roundedQRect(flippedRect(rect, nativePrimaryTop));
    }
    Point fromNative(const QPoint& point) const override {
        return flippedPoint(pointFromQPoint(point), nativePrimaryTop);
    }
    QPoint toNative(Point point) const override {
        return roundedQPoint(flippedPoint(point, nativePrimaryTop));
    }
};

}  // namespace pilo::test
