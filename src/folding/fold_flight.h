#pragma once

#include "platform/geometry.h"

#include <array>
#include <chrono>

namespace pilo {

// The picture of the folding window flying along a shallow arc into the handle, with a dashed
// trail and two rings pulsing at the handle: where everything is at a moment of the flight.
// Geometry is in the transition panel's own coordinates: origin at its bottom-left, y up.
class FoldFlight {
  public:
    // Until the panel is torn down.
    static constexpr std::chrono::milliseconds kFoldAnimationDuration{1300};
    // The picture's flight.
    static constexpr double kFlightSeconds = 0.78;
    static constexpr double kTrailSeconds = 1.3;
    static constexpr double kRingSeconds = 0.65;
    // The rings start this long after the flight, the second again this much later.
    static constexpr double kRingDelay = 0.3;
    static constexpr double kMargin = 36;
    static constexpr double kMaxArc = 54;

    // From the window frame to the handle frame, both in screen coordinates.
    FoldFlight(const Rect& from, const Rect& to);

    // The transition panel's frame in screen coordinates: both frames with a margin around.
    const Rect& panelFrame() const { return panel_; }
    const Rect& from() const { return from_; }
    const Rect& to() const { return to_; }
    Point source() const { return source_; }
    Point destination() const { return destination_; }
    // How far the path bulges upward, up to 54 points.
    double arc() const { return arc_; }
    // The trail's quadratic curve runs from the source through this control point.
    Point trailControlPoint() const;

    struct Ring {
        // Centre is the destination; the square side before scaling.
        double side = 0;
        double scale = 0.65;
        double opacity = 0;
    };
    struct Frame {
        // The window picture: its rectangle and opacity.
        Rect picture;
        double pictureOpacity = 1;
        double trailOpacity = 0;
        std::array<Ring, 2> rings;
    };
    // Everything at `seconds` after the start; before and after the flight the first and last
    // states hold.
    Frame frameAt(double seconds) const;

  private:
    Rect panel_;
    Rect from_;
    Rect to_;
    Point source_;
    Point destination_;
    double arc_ = 0;
};

// The platform's ease-in-ease-out timing curve (cubic Bézier 0.42, 0, 0.58, 1) at progress t.
double easeInEaseOut(double t);

}  // namespace pilo
