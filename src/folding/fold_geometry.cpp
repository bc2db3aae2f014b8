/*
 * Computes placement rectangles for the folded handle, the expanded window and the quick panel.
 * Each rule takes a reference rectangle, an optional dock edge and the screen's visible frame. An
 * absent edge means the free icon. An edge pins one coordinate to the visible frame's boundary
 * while the other follows the window or the dropped handle.
 */
#include "folding/fold_geometry.h"

#include "suite/suite_arrangement.h"

#include <algorithm>

namespace pilo {

Size handleSize(std::optional<DockEdge> edge) {
    if (!edge) return kFreeHandleSize;
    return *edge == DockEdge::left || *edge == DockEdge::right ? kSideHandleSize : kEndHandleSize;
}

Rect foldedFrame(const Rect& window, std::optional<DockEdge> edge, const Rect& visible) {
    const Size size = handleSize(edge);
    // With y upward, maxY minus the height puts the icon in the window's top-left corner.
    if (!edge) return {Point{window.minX(), window.maxY() - size.height}, size};
    switch (*edge) {
        case DockEdge::left:
            return {Point{visible.minX(), window.midY() - size.height / 2}, size};
        case DockEdge::right:
            return {Point{visible.maxX() - size.width, window.midY() - size.height / 2}, size};
        case DockEdge::top:
            return {Point{window.midX() - size.width / 2, visible.maxY() - size.height}, size};
        case DockEdge::bottom:
            return {Point{window.midX() - size.width / 2, visible.minY()}, size};
    }
    return {};
}

DockEdge foldEdge(const Rect& window, const Rect& visible) {
    return nearestEdge(edgeDistances(window, visible),
                       {DockEdge::left, DockEdge::right, DockEdge::top, DockEdge::bottom})
        ->edge;
}

std::optional<DockEdge> snapEdge(const Rect& rect, const Rect& visible) {
    const NearestEdge nearest =
        *nearestEdge(edgeDistances(rect, visible),
                     {DockEdge::left, DockEdge::right, DockEdge::bottom, DockEdge::top});
    // The negated comparison also gives no edge for a NaN distance; a distance of exactly 18 still
    // snaps.
    if (!(nearest.distance <= kEdgeSnapDistance)) return std::nullopt;
    return nearest.edge;
}

Rect flushAgainstEdge(const Rect& window, DockEdge edge, const Rect& visible) {
    // Only the coordinate across the edge changes, so the window may still overhang the visible
    // frame along the edge.
    Rect moved = window;
    switch (edge) {
        case DockEdge::left:
            moved.origin.x = visible.minX();
            break;
        case DockEdge::right:
            moved.origin.x = visible.maxX() - window.width();
            break;
        case DockEdge::bottom:
            moved.origin.y = visible.minY();
            break;
        case DockEdge::top:
            moved.origin.y = visible.maxY() - window.height();
            break;
    }
    return moved;
}

// The inset is half the free space across the edge, capped at 64. A 1000-point window docked left
// in a 1440-point frame has 440 free and sits 64 in, while a 1400-point one has 40 free and sits
// 20 in. Only that axis overrides the clamped placement.
Rect insetExpandedFrame(const Rect& frame, const Rect& visible, std::optional<DockEdge> edge) {
    const Size size{std::min(frame.width(), visible.width()),
                    std::min(frame.height(), visible.height())};
    Rect placed = clampNearEdgeWins(Rect(frame.origin, size), visible);
    if (!edge) return placed;
    const auto inset = [](double free) { return std::clamp(free / 2, 0.0, kUnfoldInset); };
    switch (*edge) {
        case DockEdge::left:
            placed.origin.x = visible.minX() + inset(visible.width() - size.width);
            break;
        case DockEdge::right:
            placed.origin.x = visible.maxX() - size.width - inset(visible.width() - size.width);
            break;
        case DockEdge::top:
            placed.origin.y = visible.maxY() - size.height - inset(visible.height() - size.height);
            break;
        case DockEdge::bottom:
            placed.origin.y = visible.minY() + inset(visible.height() - size.height);
            break;
    }
    return placed;
}

Rect windowBesideHandle(const Rect& handle, std::optional<DockEdge> edge, Size window,
                        const Rect& visible) {
    // The handle is wrapped as a suite target, so single windows and suite members are placed by
    // the same rule.
    return suiteExpandedFrame(visible, SuiteTarget{handle, edge, 0}, edge, window);
}

// Both clamps keep the whole handle inside the visible frame. The free icon keeps the dropped
// top-left corner, side strips keep its bottom y, and end strips keep its left x.
Rect droppedHandleFrame(const Rect& dropped, std::optional<DockEdge> edge, const Rect& visible) {
    const Size size = handleSize(edge);
    const auto alongX = [&] {
        return clampNearEdgeWins(dropped.minX(), visible.minX(), visible.maxX() - size.width);
    };
    const auto alongY = [&](double y) {
        return clampNearEdgeWins(y, visible.minY(), visible.maxY() - size.height);
    };
    if (!edge) return {Point{alongX(), alongY(dropped.maxY() - size.height)}, size};
    switch (*edge) {
        case DockEdge::left:
            return {Point{visible.minX(), alongY(dropped.minY())}, size};
        case DockEdge::right:
            return {Point{visible.maxX() - size.width, alongY(dropped.minY())}, size};
        case DockEdge::top:
            return {Point{alongX(), visible.maxY() - size.height}, size};
        case DockEdge::bottom:
            return {Point{alongX(), visible.minY()}, size};
    }
    return {};
}

Rect refittedExpandedFrame(const Rect& expanded, const Rect& visible) {
    // The minimum is applied after the visible-frame limit, so it wins: a 100-point-high visible
    // frame still yields a 135-point-high window.
    const Size size{
        std::max(std::min(visible.width(), expanded.width()), kRefitMinimumSize.width),
        std::max(std::min(visible.height(), expanded.height()), kRefitMinimumSize.height)};
    return clampFarEdgeWins(Rect(expanded.origin, size), visible);
}

Rect quickPanelFrame(const Rect& handle, const Rect& visible) {
    const double width = std::min(visible.width(), kQuickPanelSize.width);
    // The panel tries 8 points right of the handle and flips to 8 points left if it would pass the
    // right edge, then is clamped. Only the width shrinks to fit. For example, handle maxX 1420 in
    // a frame ending at 1440 gives 1428 + 540 > 1440, so x = handle.minX - 548.
    double x = handle.maxX() + 8;
    if (x + width > visible.maxX()) x = handle.minX() - width - 8;
    x = clampNearEdgeWins(x, visible.minX(), visible.maxX() - width);
    const double y = clampNearEdgeWins(handle.midY() - kQuickPanelSize.height / 2, visible.minY(),
                                       visible.maxY() - kQuickPanelSize.height);
    return {x, y, width, kQuickPanelSize.height};
}

}  // namespace pilo
