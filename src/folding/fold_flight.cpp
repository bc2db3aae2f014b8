/*
 * Computes where every part of the fold animation is at a given moment. The constructor turns the
 * window and handle frames into a padded panel, both frames in its local coordinates, their
 * centres and an arc height. frameAt then derives everything from elapsed seconds alone. Size and
 * position follow Catmull-Rom curves through four key frames on eased progress, while the
 * opacities use linear ramps on their own clocks. Nothing changes after construction, so frames
 * can be asked for in any order.
 */
#include "folding/fold_flight.h"

#include <algorithm>
#include <cmath>

namespace pilo {

namespace {

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// The segment of key times holding t, and how far into it t is.
struct Segment {
    std::size_t index;
    double fraction;
};

// Takes the first segment whose end key time is at or past t; the last segment also takes any
// later t. With key times {0, 0.2, 0.62, 1} and t = 0.5 it gives index 1 and fraction (0.5 - 0.2)
// / 0.42 ≈ 0.71. A zero-length segment gives fraction 1 instead of dividing by zero.
template <std::size_t N>
Segment segmentAt(const std::array<double, N>& keyTimes, double t) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (t <= keyTimes[i + 1] || i + 2 == N) {
            const double span = keyTimes[i + 1] - keyTimes[i];
            return {i, span > 0 ? clamp01((t - keyTimes[i]) / span) : 1.0};
        }
    }
    // Reached only with fewer than two key times.
    return {0, 0};
}

template <std::size_t N>
double linear(const std::array<double, N>& values, const std::array<double, N>& keyTimes,
              double t) {
    // Progress is clamped first, so the first and last values hold outside the range; with values
    // {1, 1, 0} at {0, 0.9, 1}, t = 0.95 gives 0.5.
    const Segment s = segmentAt(keyTimes, clamp01(t));
    return values[s.index] + (values[s.index + 1] - values[s.index]) * s.fraction;
}

// Key frames with the cubic calculation: a Catmull-Rom spline through the values, so the motion
// has no corners at the key frames.
template <std::size_t N>
double cubic(const std::array<double, N>& values, const std::array<double, N>& keyTimes, double t) {
    const Segment s = segmentAt(keyTimes, clamp01(t));
    const double p1 = values[s.index];
    const double p2 = values[s.index + 1];
    // At the outer segments the missing neighbour is replaced by the segment's own end point, so
    // the curve still passes through every key value.
    const double p0 = s.index > 0 ? values[s.index - 1] : p1;
    const double p3 = s.index + 2 < N ? values[s.index + 2] : p2;
    const double u = s.fraction;
    const double u2 = u * u;
    const double u3 = u2 * u;
    return 0.5 * (2 * p1 + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u2 +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * u3);
}

double bezier(double a, double b, double s) {
    // One coordinate of the curve from 0 to 1 with control values a and b.
    const double inverse = 1 - s;
    return 3 * inverse * inverse * s * a + 3 * inverse * s * s * b + s * s * s;
}

Rect moved(const Rect& rect, double dx, double dy) {
    return Rect(rect.minX() + dx, rect.minY() + dy, rect.width(), rect.height());
}

Point centre(const Rect& rect) {
    return {rect.midX(), rect.midY()};
}

}  // namespace

// Bisection finds the parameter s whose x, with controls 0.42 and 0.58, equals t; the y at that s
// with controls 0 and 1 is returned. For t = 0.5, s settles on 0.5 by symmetry and y is 0.375 +
// 0.125 = 0.5.
double easeInEaseOut(double t) {
    t = clamp01(t);
    // Solve x(s) = t by bisection: x is monotonic, and 30 halvings are far below a pixel.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(0.42, 0.58, mid) < t) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return bezier(0.0, 1.0, (low + high) / 2);
}

// The panel is the union of both frames grown by 36 on each side, and both frames are shifted by
// its origin. The arc is 12% of the centre distance, capped at 54: a 300-point flight bulges 36, a
// 500-point one 54.
FoldFlight::FoldFlight(const Rect& from, const Rect& to) {
    const double minX = std::min(from.minX(), to.minX()) - kMargin;
    const double minY = std::min(from.minY(), to.minY()) - kMargin;
    const double maxX = std::max(from.maxX(), to.maxX()) + kMargin;
    const double maxY = std::max(from.maxY(), to.maxY()) + kMargin;
    panel_ = Rect(minX, minY, maxX - minX, maxY - minY);
    from_ = moved(from, -minX, -minY);
    to_ = moved(to, -minX, -minY);
    source_ = centre(from_);
    destination_ = centre(to_);
    arc_ = std::min(0.12 * std::hypot(destination_.x - source_.x, destination_.y - source_.y),
                    kMaxArc);
}

Point FoldFlight::trailControlPoint() const {
    return {(source_.x + destination_.x) / 2, (source_.y + destination_.y) / 2 + 2 * arc_};
}

FoldFlight::Frame FoldFlight::frameAt(double seconds) const {
    static constexpr std::array<double, 4> kFlightTimes{0, 0.2, 0.62, 1};
    const double dx = destination_.x - source_.x;
    const double dy = destination_.y - source_.y;
    const double flight = easeInEaseOut(seconds / kFlightSeconds);

    // Size drops to 88% by key time 0.2, then to the handle's size but not below 40% of the
    // window's by 0.62, and ends at the handle's size.
    const std::array<double, 4> widths{from_.width(), 0.88 * from_.width(),
                                       std::max(to_.width(), 0.4 * from_.width()), to_.width()};
    const std::array<double, 4> heights{from_.height(), 0.88 * from_.height(),
                                        std::max(to_.height(), 0.4 * from_.height()), to_.height()};
    const std::array<double, 4> xs{source_.x, source_.x + 0.04 * dx, source_.x + 0.55 * dx,
                                   destination_.x};
    const std::array<double, 4> ys{source_.y, source_.y + 0.04 * dy, source_.y + 0.55 * dy + arc_,
                                   destination_.y};
    const double width = cubic(widths, kFlightTimes, flight);
    const double height = cubic(heights, kFlightTimes, flight);
    const Point position{cubic(xs, kFlightTimes, flight), cubic(ys, kFlightTimes, flight)};

    Frame frame;
    frame.picture = Rect(position.x - width / 2, position.y - height / 2, width, height);
    frame.pictureOpacity = linear<3>({1, 1, 0}, {0, 0.9, 1}, flight);
    // The trail's fade has its own, linear, timing; once it ends the trail is gone.
    frame.trailOpacity = linear<4>({0, 0.65, 0.65, 0}, {0, 0.22, 0.64, 1}, seconds / kTrailSeconds);
    for (std::size_t i = 0; i < frame.rings.size(); ++i) {
        // Ring i starts at 0.3 + 0.3·i seconds and grows from scale 0.65 to 1.5 over 0.65 seconds;
        // at 0.625 seconds the first ring has t = 0.5 and scale 1.075.
        const double start = kRingDelay + kRingDelay * static_cast<double>(i);
        const double t = clamp01((seconds - start) / kRingSeconds);
        Ring& ring = frame.rings[i];
        ring.side = std::max(to_.width(), to_.height()) + 24;
        ring.scale = 0.65 + (1.5 - 0.65) * t;
        ring.opacity = linear<4>({0, 0.95, 0.85, 0}, {0, 0.12, 0.5, 1}, t);
    }
    return frame;
}

}  // namespace pilo
