/*
 * Places this application's handle among its siblings' handles. The code converts between system
 * and suite coordinates, tests overlap with a gap, and searches for a free slot beside a visible
 * sibling on the same screen. suiteArrangement first keeps only the peers on the handle's screen
 * and decides whether the handle must move at all. It then scores every slot around each sibling
 * that is not being dragged by centre distance, plus a penalty when the slot changes that
 * sibling's edge. suiteCandidate runs the same search against a single partner, and
 * suiteExpandedFrame then places the hidden window relative to the chosen target.
 */
#include "suite/suite_arrangement.h"

#include <array>
#include <cmath>
#include <vector>

namespace pilo {

namespace {

bool sameScreen(const Rect& a, const Rect& b) {
    // Each of the four values may differ by up to 2 points: widths 1440 and 1442 match, 1440 and
    // 1443 do not.
    return std::abs(a.minX() - b.minX()) <= kSuiteSameScreenTolerance &&
           std::abs(a.minY() - b.minY()) <= kSuiteSameScreenTolerance &&
           std::abs(a.width() - b.width()) <= kSuiteSameScreenTolerance &&
           std::abs(a.height() - b.height()) <= kSuiteSameScreenTolerance;
}

bool sortsBeforeOwnId(const QString& id) {
    // Plain ordering of the UTF-16 code units, as the siblings compare.
    return QString::compare(id, kSuiteOwnId, Qt::CaseSensitive) < 0;
}

double centreDistance(const Rect& a, const Rect& b) {
    return std::hypot(a.midX() - b.midX(), a.midY() - b.midY());
}

// With no edge, the free icon, both this and isHorizontal hold, so four slots are made. A docked
// edge gives only two.
bool isVertical(std::optional<DockEdge> edge) {
    return !edge || edge == DockEdge::left || edge == DockEdge::right;
}

bool isHorizontal(std::optional<DockEdge> edge) {
    return !edge || edge == DockEdge::top || edge == DockEdge::bottom;
}

// Up to four slots around an anchor, in the order above, below, left, right.
struct Slots {
    std::array<Rect, 4> rects;
    int count = 0;
};

// Example with no edge, anchor (100,100,48,48) and a 48x48 handle: x = 124 - 24 = 100. The slot
// above has y = 100 - 8 - 48 = 44 and the one below y = 148 + 8 = 156. The left and right slots
// sit at x 44 and 156. On a left edge the slot is flush with the anchor's minX, and only above and
// below are made.
Slots slotsAround(const Rect& p, std::optional<DockEdge> edge) {
    const Size size = suiteHandleSize(edge);
    const double w = size.width;
    const double h = size.height;
    Slots around;
    if (isVertical(edge)) {
        const double x = edge == DockEdge::left    ? p.minX()
                         : edge == DockEdge::right ? p.maxX() - w
                                                   : p.midX() - w / 2;
        // In suite coordinates minY is the top: these are directly above and below.
        around.rects[around.count++] = Rect(x, p.minY() - kSuiteGap - h, w, h);
        around.rects[around.count++] = Rect(x, p.maxY() + kSuiteGap, w, h);
    }
    if (isHorizontal(edge)) {
        const double y = edge == DockEdge::top      ? p.minY()
                         : edge == DockEdge::bottom ? p.maxY() - h
                                                    : p.midY() - h / 2;
        around.rects[around.count++] = Rect(p.minX() - kSuiteGap - w, y, w, h);
        around.rects[around.count++] = Rect(p.maxX() + kSuiteGap, y, w, h);
    }
    return around;
}

}  // namespace

Rect suiteRect(const Rect& rect, double primaryTop) {
    return flippedRect(rect, primaryTop);
}

Rect systemToSuite(const Rect& rect, const Rect& primaryFrame) {
    // The y axis is flipped about the primary screen's top, then x is shifted so that suite x
    // starts at the primary's left. suiteToSystem undoes these in reverse order.
    const Rect flipped = suiteRect(rect, primaryFrame.maxY());
    return Rect(flipped.minX() - primaryFrame.minX(), flipped.minY(), flipped.width(),
                flipped.height());
}

Rect suiteToSystem(const Rect& rect, const Rect& primaryFrame) {
    return suiteRect(
        Rect(rect.minX() + primaryFrame.minX(), rect.minY(), rect.width(), rect.height()),
        primaryFrame.maxY());
}

bool suiteOverlaps(const Rect& a, const Rect& b, double gap) {
    // The comparisons are strict: with gap 8, a.maxX 100 and b.minX 108, 108 < 108 fails, so rects
    // exactly one gap apart do not overlap.
    return a.minX() < b.maxX() + gap && b.minX() < a.maxX() + gap && a.minY() < b.maxY() + gap &&
           b.minY() < a.maxY() + gap;
}

Size suiteHandleSize(std::optional<DockEdge> edge) {
    if (!edge) return {48, 48};
    return edge == DockEdge::left || edge == DockEdge::right ? Size{26, 64} : Size{80, 22};
}

std::optional<SuiteTarget> suiteArrangement(const Rect& rect, const Rect& area,
                                            std::span<const SuitePeer> peers, bool overlapOnly,
                                            bool passive) {
    // A handful of siblings at most: pointers into the caller's list, no copies.
    constexpr std::size_t kInline = 16;
    // The first 16 relevant peers go into the fixed array and the rest into spilled; relevantAt
    // indexes across both.
    std::array<const SuitePeer*, kInline> inlineRelevant{};
    std::vector<const SuitePeer*> spilled;
    std::size_t relevantCount = 0;
    const auto relevantAt = [&](std::size_t i) {
        return i < kInline ? inlineRelevant[i] : spilled[i - kInline];
    };
    for (const SuitePeer& peer : peers) {
        // Invisible peers and peers on another screen neither anchor slots nor block them.
        if (!peer.snapshot.visible || !sameScreen(peer.snapshot.area, area)) continue;
        if (relevantCount < kInline) {
            inlineRelevant[relevantCount] = &peer;
        } else {
            spilled.push_back(&peer);
        }
        ++relevantCount;
    }

    bool overlapping = false;
    bool yieldsToSmallerId = false;
    for (std::size_t i = 0; i < relevantCount; ++i) {
        const SuitePeer& peer = *relevantAt(i);
        // A dragged peer never counts as overlapping here, but it still blocks slots in the free
        // check below.
        if (peer.snapshot.dragging || !suiteOverlaps(peer.snapshot.bounds, rect)) continue;
        overlapping = true;
        if (sortsBeforeOwnId(peer.id)) yieldsToSmallerId = true;
    }
    // A passive handle moves only when it overlaps a sibling with a smaller id, and overlapOnly is
    // ignored. Otherwise overlapOnly stops a handle that overlaps nothing.
    if (passive) {
        if (!yieldsToSmallerId) return std::nullopt;
    } else if (!overlapping && overlapOnly) {
        return std::nullopt;
    }

    std::optional<SuiteTarget> best;
    double bestScore = 0;
    for (std::size_t a = 0; a < relevantCount; ++a) {
        const SuiteSnapshot& anchor = relevantAt(a)->snapshot;
        if (anchor.dragging) continue;
        // A docked anchor is tried first on its own edge, then as a free icon. An undocked anchor
        // is tried only without an edge.
        std::array<std::optional<DockEdge>, 2> edges{anchor.edge, std::nullopt};
        const int edgeCount = anchor.edge ? 2 : 1;
        for (int e = 0; e < edgeCount; ++e) {
            const std::optional<DockEdge> edge = edges[e];
            const Slots candidates = slotsAround(anchor.bounds, edge);
            for (int s = 0; s < candidates.count; ++s) {
                const Rect& raw = candidates.rects[s];
                // Whole points, halves away from zero.
                const Rect slot(std::round(raw.minX()), std::round(raw.minY()), raw.width(),
                                raw.height());
                const double distance = centreDistance(slot, rect);
                if (!area.contains(slot)) continue;
                // When the handle overlaps something, the snap distance no longer applies, and any
                // free slot on the screen may be chosen.
                if (!overlapping && !(distance <= kSuiteSnapDistance)) continue;
                bool free = true;
                // Checked against every relevant peer, the anchor and dragged peers included,
                // using the default gap.
                for (std::size_t o = 0; o < relevantCount && free; ++o) {
                    free = !suiteOverlaps(slot, relevantAt(o)->snapshot.bounds);
                }
                if (!free) continue;
                // For example, a slot that keeps the edge at distance 500 scores 500, while one
                // that switches edge at distance 10 scores 10010, so the first one wins.
                const double score =
                    distance + (edge == anchor.edge ? 0.0 : kSuiteEdgeChangePenalty);
                // Strictly better only: the first slot generated wins a tie.
                if (!best || score < bestScore) {
                    // The stored distance leaves out the edge penalty.
                    best = SuiteTarget{slot, edge, distance};
                    bestScore = score;
                }
            }
        }
    }
    return best;
}

std::optional<SuiteTarget> suiteCandidate(const Rect& rect, const Rect& area,
                                          const SuiteSnapshot& peer) {
    const SuitePeer partner{kSuitePartnerId, peer};
    // Both flags are false, so the handle moves when it overlaps the partner or a free slot lies
    // within snap distance.
    return suiteArrangement(rect, area, std::span(&partner, 1), false, false);
}

Rect suiteExpandedFrame(const Rect& within, const SuiteTarget& target, std::optional<DockEdge> edge,
                        Size window) {
    const Rect& t = target.bounds;
    // By default the window shares the target's minX, and its maxY edge lines up with the target's
    // maxY. A docked edge instead puts the window flush against that side of within, centred on
    // the target along the other axis.
    Point origin{t.minX(), t.maxY() - window.height};
    if (edge) {
        switch (*edge) {
            case DockEdge::left:
                origin = {within.minX(), t.midY() - window.height / 2};
                break;
            case DockEdge::right:
                origin = {within.maxX() - window.width, t.midY() - window.height / 2};
                break;
            case DockEdge::top:
                origin = {t.midX() - window.width / 2, within.maxY() - window.height};
                break;
            case DockEdge::bottom:
                origin = {t.midX() - window.width / 2, within.minY()};
                break;
        }
    }
    return clampNearEdgeWins(Rect(origin, window), within);
}

}  // namespace pilo
