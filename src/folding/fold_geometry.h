#pragma once

// Where the folded handle, the expanded window and the quick panel go, in system coordinates
// (see platform/geometry.h). Every rule takes the visible frame of the screen concerned.

#include "platform/geometry.h"

#include <optional>

namespace pilo {

// A strip on the left or right edge, a strip on the top or bottom edge, and the free icon.
inline constexpr Size kSideHandleSize{26, 64};
inline constexpr Size kEndHandleSize{80, 22};
inline constexpr Size kFreeHandleSize{48, 48};
Size handleSize(std::optional<DockEdge> edge);

// The handle of a window folded onto an edge of the visible frame, centred on the window along
// that edge; without an edge, the free icon at the window's top-left corner.
Rect foldedFrame(const Rect& window, std::optional<DockEdge> edge, const Rect& visible);

// The edge a fold lands on when no handle is remembered: the nearest one, ties going to left,
// then right, top, bottom. So a first fold always lands on an edge.
DockEdge foldEdge(const Rect& window, const Rect& visible);

// How close a moved window or a dropped handle must come to an edge to be pulled against it.
inline constexpr double kEdgeSnapDistance = 18;
// The nearest edge within that distance, ties going to left, then right, bottom, top; none when
// every edge is farther.
std::optional<DockEdge> snapEdge(const Rect& rect, const Rect& visible);

// The window moved flush against the edge, keeping its size and its other coordinate.
Rect flushAgainstEdge(const Rect& window, DockEdge edge, const Rect& visible);

// How far an unfolding window stands clear of the edge it was docked on, at most.
inline constexpr double kUnfoldInset = 64;
// An unfolding window shrunk to fit the visible frame, moved inside it (near edge wins) and,
// when it comes from an edge, up to 64 points clear of that edge.
Rect insetExpandedFrame(const Rect& frame, const Rect& visible, std::optional<DockEdge> edge);

// Where the hidden window of the given size waits for a handle so that it unfolds beside it:
// against the handle's edge and centred on the handle along it, or, for the free icon, with its
// top-left corner at the icon's; then moved inside the visible frame (near edge wins).
Rect windowBesideHandle(const Rect& handle, std::optional<DockEdge> edge, Size window,
                        const Rect& visible);

// A handle the user dropped, reshaped for the edge it landed on (or into the free icon) while
// keeping its place along the edge, inside the visible frame.
Rect droppedHandleFrame(const Rect& dropped, std::optional<DockEdge> edge, const Rect& visible);

// The smallest window the refit after a display change leaves.
inline constexpr Size kRefitMinimumSize{570, 135};
// The expanded window after a display change: no larger than the visible frame (but never
// below the minimum), inside it (far edge wins).
Rect refittedExpandedFrame(const Rect& expanded, const Rect& visible);

inline constexpr Size kQuickPanelSize{540, 72};
// The quick panel beside the handle: to its right, or to its left when it would run off the
// visible frame, vertically centred on it, inside the visible frame.
Rect quickPanelFrame(const Rect& handle, const Rect& visible);

}  // namespace pilo
