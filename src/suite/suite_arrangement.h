#pragma once

// Where this application's handle goes among its siblings' handles: side by side with an
// 8-point gap, never overlapping. Everything here is in suite coordinates except
// `suiteExpandedFrame`, which places the hidden window in system coordinates.

#include "suite/suite_snapshot.h"

#include <optional>
#include <span>

namespace pilo {

inline constexpr double kSuiteGap = 8;
// A free slot whose centre is at most this far from the handle's pulls it in.
inline constexpr double kSuiteSnapDistance = 84;
// Areas closer than this in every coordinate are the same screen.
inline constexpr double kSuiteSameScreenTolerance = 2;
// Added to a slot's distance when it does not keep the sibling's edge: such slots lose to any
// slot that does.
inline constexpr double kSuiteEdgeChangePenalty = 10000;

// Between system coordinates and suite coordinates (top-left origin at `primaryTop`, the top of
// the primary screen, y down). Its own inverse.
Rect suiteRect(const Rect& rect, double primaryTop);

// The same with the primary screen anywhere on the desktop: suite coordinates start at its
// top-left corner in both axes, wherever the desktop's own origin is.
Rect systemToSuite(const Rect& rect, const Rect& primaryFrame);
Rect suiteToSystem(const Rect& rect, const Rect& primaryFrame);

// Closer than `gap` counts as overlapping.
bool suiteOverlaps(const Rect& a, const Rect& b, double gap = kSuiteGap);

// The handle's size on an edge, or as the free icon.
Size suiteHandleSize(std::optional<DockEdge> edge);

// The best free slot for a handle at `rect` on the screen `area`, beside a sibling on the same
// screen. `overlapOnly`: only a handle that overlaps a sibling moves. `passive`: a resting
// handle, which gives way only to siblings whose id sorts before this application's. None when
// the handle should stay where it is.
std::optional<SuiteTarget> suiteArrangement(const Rect& rect, const Rect& area,
                                            std::span<const SuitePeer> peers, bool overlapOnly,
                                            bool passive);

// The same against one sibling, as the partner.
std::optional<SuiteTarget> suiteCandidate(const Rect& rect, const Rect& area,
                                          const SuiteSnapshot& peer);

// Where the hidden expanded window of the given size waits for a handle at `target` (system
// coordinates) on `edge`, so that it unfolds beside it; inside `within` (near edge wins).
Rect suiteExpandedFrame(const Rect& within, const SuiteTarget& target, std::optional<DockEdge> edge,
                        Size window);

}  // namespace pilo
