/*
 * Implements rectangle arithmetic in bottom-left coordinates, the two clamps, dock-edge names and
 * the nearest-edge choice, the screen pick by overlap, the stored rectangle text, and conversions
 * to and from Qt's integer types. intersected feeds intersectionArea, which screenForFrame ranks
 * by. edgeDistances feeds nearestEdge. rectString and parseRectString write and read one stored
 * form. The integer conversions share one rounding helper and round edges rather than sizes.
 */
#include "platform/geometry.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace pilo {

namespace {

// Half up, so that both edges of a rectangle move the same way and its whole size survives;
// out-of-range values are held well inside int so that differences of edges cannot overflow.
int roundHalfUp(double value) {
    // A NaN would pass through std::clamp unchanged and make the cast undefined, so it maps to 0.
    if (std::isnan(value)) return 0;
    // INT_MAX / 4 is an integer division. Two clamped edges differ by at most INT_MAX / 2, so maxX
    // − minX stays inside int.
    constexpr double kLimit = INT_MAX / 4;
    // floor(v + 0.5) rounds every half towards +∞: 2.5 gives 3 and −2.5 gives −2, where std::round
    // would give −3.
    return static_cast<int>(std::floor(std::clamp(value, -kLimit, kLimit) + 0.5));
}

QString numberString(double value) {
    // Whole numbers as integers ("64", never "64.0" or "6.4e+01"); -0 reads as 0.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Non-integers and large values use the shortest form that reads back to the same double, so
    // 0.1 stays "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

bool Rect::isEmpty() const {
    // Written as a negated conjunction so that a NaN width or height also counts as empty.
    return !(size.width > 0 && size.height > 0);
}

Rect Rect::intersected(const Rect& other) const {
    const double left = std::max(minX(), other.minX());
    const double right = std::min(maxX(), other.maxX());
    const double bottom = std::max(minY(), other.minY());
    const double top = std::min(maxY(), other.maxY());
    // The negated test also sends NaN edges to the zero rectangle, not only disjoint or touching
    // ones.
    if (!(right > left && top > bottom)) return {};
    return {left, bottom, right - left, top - bottom};
}

double Rect::intersectionArea(const Rect& other) const {
    const Rect common = intersected(other);
    // Disjoint rectangles give the zero rectangle and so an area of 0, never a negative product.
    return common.width() * common.height();
}

bool Rect::contains(Point point) const {
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    // An empty rectangle is never contained, not even inside this one. Edges may coincide, so a
    // non-empty rectangle contains itself.
    return !other.isEmpty() && other.minX() >= minX() && other.maxX() <= maxX() &&
           other.minY() >= minY() && other.maxY() <= maxY();
}

double clampFarEdgeWins(double value, double lower, double upper) {
    // Lower bound first, upper last: when upper < lower the upper wins, so 5 into [10, 8] gives 8.
    return std::min(upper, std::max(value, lower));
}

double clampNearEdgeWins(double value, double lower, double upper) {
    // Upper bound first, lower last: 5 into [10, 8] gives 10.
    return std::max(lower, std::min(upper, value));
}

Rect clampFarEdgeWins(const Rect& rect, const Rect& area) {
    // The upper bound is the last origin that keeps the far edge inside. A rectangle 300 wide at x
    // 0 in an area 200 wide gets bounds [0, −100], so x becomes −100 and the right edges align.
    return {clampFarEdgeWins(rect.minX(), area.minX(), area.maxX() - rect.width()),
            clampFarEdgeWins(rect.minY(), area.minY(), area.maxY() - rect.height()), rect.width(),
            rect.height()};
}

Rect clampNearEdgeWins(const Rect& rect, const Rect& area) {
    return {clampNearEdgeWins(rect.minX(), area.minX(), area.maxX() - rect.width()),
            clampNearEdgeWins(rect.minY(), area.minY(), area.maxY() - rect.height()), rect.width(),
            rect.height()};
}

QString rawValue(DockEdge edge) {
    switch (edge) {
        case DockEdge::left:
            return QStringLiteral("left");
        case DockEdge::right:
            return QStringLiteral("right");
        case DockEdge::top:
            return QStringLiteral("top");
        case DockEdge::bottom:
            return QStringLiteral("bottom");
    }
    return {};
}

std::optional<DockEdge> dockEdgeFromRaw(const QString& raw) {
    // Matches through rawValue, so both directions share one spelling. The comparison is
    // case-sensitive: "Left" gives none.
    for (const DockEdge edge : {DockEdge::left, DockEdge::right, DockEdge::top, DockEdge::bottom})
        if (raw == rawValue(edge)) return edge;
    return std::nullopt;
}

double EdgeDistances::operator[](DockEdge edge) const {
    switch (edge) {
        case DockEdge::left:
            return left;
        case DockEdge::right:
            return right;
        case DockEdge::top:
            return top;
        case DockEdge::bottom:
            return bottom;
    }
    return 0;
}

EdgeDistances edgeDistances(const Rect& rect, const Rect& visible) {
    // Aggregate order is left, right, top, bottom. Top compares maxY because y grows upwards.
    return {std::abs(rect.minX() - visible.minX()), std::abs(rect.maxX() - visible.maxX()),
            std::abs(rect.maxY() - visible.maxY()), std::abs(rect.minY() - visible.minY())};
}

std::optional<NearestEdge> nearestEdge(const EdgeDistances& distances,
                                       std::span<const DockEdge> candidates) {
    std::optional<NearestEdge> best;
    for (const DockEdge edge : candidates) {
        const double distance = distances[edge];
        // The first candidate always sets best; each later one needs a strictly smaller distance.
        if (!best || distance < best->distance) best = NearestEdge{edge, distance};
    }
    return best;
}

std::optional<NearestEdge> nearestEdge(const EdgeDistances& distances,
                                       std::initializer_list<DockEdge> candidates) {
    // The initializer list lives until the call returns, so a span over its storage suffices.
    return nearestEdge(distances, std::span<const DockEdge>(candidates.begin(), candidates.size()));
}

std::optional<std::size_t> screenForFrame(const Rect& rect, std::span<const Rect> visibleFrames) {
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t index = 0; index < visibleFrames.size(); ++index) {
        const double area = rect.intersectionArea(visibleFrames[index]);
        // With overlaps 0, 50 and 50, index 1 is chosen: index 2 ties and is not strictly larger.
        if (!best || area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    return best;
}

QString rectString(const Rect& rect) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberString(rect.minX()), numberString(rect.minY()), numberString(rect.width()),
             numberString(rect.height()));
}

std::optional<Rect> parseRectString(const QString& text) {
    // Compiled once. Each number takes an optional sign and the forms 3, 3., .5 and 1e3; words
    // such as inf never match.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral(" *\\{ *\\{ *(%1) *, *(%1) *\\} *, *\\{ *(%1) *, *(%1) *\\} *\\} *")
            .arg(QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"))));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch()) return std::nullopt;
    double numbers[4];
    for (int index = 0; index < 4; ++index) {
        bool ok = false;
        numbers[index] = match.capturedView(index + 1).toDouble(&ok);
        // The pattern admits magnitudes such as 1e999. Both a failed conversion and a non-finite
        // result give none.
        if (!ok || !std::isfinite(numbers[index])) return std::nullopt;
    }
    return Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

Rect flippedRect(const Rect& rect, double primaryTop) {
    // With primaryTop 900, y 100 and height 50 give 750. Flipping again gives 900 − 750 − 50 =
    // 100.
    return {rect.minX(), primaryTop - rect.minY() - rect.height(), rect.width(), rect.height()};
}

Point flippedPoint(Point point, double primaryTop) {
    return {point.x, primaryTop - point.y};
}

Rect rectFromQRect(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()),
            static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

QRect roundedQRect(const Rect& rect) {
    const int x = roundHalfUp(rect.minX());
    const int y = roundHalfUp(rect.minY());
    // Sizes come from rounded edges: x 0.5, width 1 gives edges 1 and 2, width 1; x 0.4, width 1.2
    // gives edges 0 and 2, width 2.
    return {x, y, roundHalfUp(rect.maxX()) - x, roundHalfUp(rect.maxY()) - y};
}

Point pointFromQPoint(const QPoint& point) {
    return {static_cast<double>(point.x()), static_cast<double>(point.y())};
}

QPoint roundedQPoint(Point point) {
    return {roundHalfUp(point.x), roundHalfUp(point.y)};
}

}  // namespace pilo
