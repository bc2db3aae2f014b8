#pragma once

#include "platform/geometry.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace pilo {

// One display as the rules see it, in system coordinates. Two lists of descriptions compare
// equal exactly when the display configuration is the same.
struct ScreenDescription {
    Rect frame;
    // The frame minus the panels and docks the desktop keeps for itself.
    Rect visibleFrame;
    // Device pixels per logical pixel.
    double scale = 1;
    // Stable name of the output, e.g. "HDMI-1".
    QString identifier;

    friend bool operator==(const ScreenDescription&, const ScreenDescription&) = default;
};

// The displays of the desktop and the one place where the toolkit's top-left coordinates meet
// the system's bottom-left ones.
class Screens {
  public:
    virtual ~Screens() = default;

    // In the platform's order; the first is the primary screen.
    virtual std::vector<ScreenDescription> screens() const = 0;

    // Between the toolkit's global top-left coordinates and system coordinates. Towards the
    // toolkit, edges are rounded to whole pixels.
    virtual Rect fromNative(const QRect& rect) const = 0;
    virtual QRect toNative(const Rect& rect) const = 0;
    virtual Point fromNative(const QPoint& point) const = 0;
    virtual QPoint toNative(Point point) const = 0;
};

// The screen for a rectangle: the one whose visible frame overlaps it most (see the index form in
// geometry.h); none only when there is no screen.
std::optional<ScreenDescription> screenForFrame(const Rect& rect,
                                                std::span<const ScreenDescription> screens);

// The top of the primary screen in system coordinates, where top-left spaces put y = 0;
// 0 without screens.
double primaryTop(std::span<const ScreenDescription> screens);

}  // namespace pilo
