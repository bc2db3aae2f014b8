#pragma once

// Points, sizes and rectangles in the system's global coordinates: logical pixels, origin at the
// bottom-left corner of the primary screen, y growing upwards (so a rectangle's top is its maxY).
// Every rule about placing windows and handles is written in these coordinates; the toolkit's
// top-left coordinates are met only where a `Screens` implementation converts them.

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>

namespace pilo {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

// Sizes are expected to be non-negative; the zero rectangle stands for "nothing".
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}, size{width, height} {}

    constexpr double minX() const { return origin.x; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }

    // No area: a rectangle of zero width or height intersects nothing.
    bool isEmpty() const;
    // The common part; the zero rectangle when the two do not overlap (touching edges included).
    Rect intersected(const Rect& other) const;
    double intersectionArea(const Rect& other) const;
    // Half-open: the left and bottom edges belong to the rectangle, the right and top do not.
    bool contains(Point point) const;
    // Encloses the whole of a non-empty rectangle.
    bool contains(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Both clamps move a rectangle into an area without resizing it. They differ only when the
// rectangle is larger than the area: far edge wins aligns its right/top edge with the area's,
// near edge wins its left/bottom edge.
Rect clampFarEdgeWins(const Rect& rect, const Rect& area);
Rect clampNearEdgeWins(const Rect& rect, const Rect& area);
// The same on one axis, into [lower, upper].
double clampFarEdgeWins(double value, double lower, double upper);
double clampNearEdgeWins(double value, double lower, double upper);

enum class DockEdge { left, right, top, bottom };

QString rawValue(DockEdge edge);
// None for an unknown or empty value.
std::optional<DockEdge> dockEdgeFromRaw(const QString& raw);

// How far each edge of a rectangle is from the same edge of the visible frame around it.
struct EdgeDistances {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;

    double operator[](DockEdge edge) const;
    friend bool operator==(const EdgeDistances&, const EdgeDistances&) = default;
};

EdgeDistances edgeDistances(const Rect& rect, const Rect& visible);

struct NearestEdge {
    DockEdge edge;
    double distance;

    friend bool operator==(const NearestEdge&, const NearestEdge&) = default;
};

// The first candidate with the smallest distance: a later candidate wins only when strictly
// closer, so the order settles ties. None only for an empty candidate list.
std::optional<NearestEdge> nearestEdge(const EdgeDistances& distances,
                                       std::span<const DockEdge> candidates);
std::optional<NearestEdge> nearestEdge(const EdgeDistances& distances,
                                       std::initializer_list<DockEdge> candidates);

// The index of the screen whose visible frame overlaps the rectangle most, among visible frames
// in the platform's screen order. A later screen replaces the best only with a strictly larger
// overlap, so without any overlap the first screen is chosen; none only when there is no screen.
std::optional<std::size_t> screenForFrame(const Rect& rect, std::span<const Rect> visibleFrames);

// The stored text form of a rectangle, "{{x, y}, {w, h}}", with whole numbers written without a
// decimal point and other numbers in the shortest form that reads back to the same value.
QString rectString(const Rect& rect);
// Reads only that shape (spaces optional) with finite numbers; none for anything else. Whether
// the rectangle is usable (positive size, say) is the caller's rule.
std::optional<Rect> parseRectString(const QString& text);

// Between top-left and bottom-left origins: y' = primaryTop − y − height. Its own inverse.
Rect flippedRect(const Rect& rect, double primaryTop);
Point flippedPoint(Point point, double primaryTop);

// Plain type changes, without any flip. Whole pixels are reached by rounding each edge half up,
// so neighbouring rectangles stay neighbours and whole sizes keep their size.
Rect rectFromQRect(const QRect& rect);
QRect roundedQRect(const Rect& rect);
Point pointFromQPoint(const QPoint& point);
QPoint roundedQPoint(Point point);

}  // namespace pilo
