// The folded handle among the suite's sibling handles: what the suite is told about it, and the
// glide into a place beside a sibling's.
#include "folding/auto_collapse_controller.h"

#include "folding/folded_handle_view.h"
#include "folding/folding_host.h"
#include "folding/folding_window.h"
#include "platform/desktop_input.h"
#include "platform/platform_services.h"
#include "suite/suite_arrangement.h"
#include "suite/suite_magnet.h"

#include <algorithm>

namespace pilo {

namespace {

Rect interpolated(const Rect& from, const Rect& to, double e) {
    return {from.minX() + e * (to.minX() - from.minX()),
            from.minY() + e * (to.minY() - from.minY()),
            from.width() + e * (to.width() - from.width()),
            from.height() + e * (to.height() - from.height())};
}

}  // namespace

SuiteSnapshot AutoCollapseController::suiteSnapshot() const {
    const Rect panel = handle_.frame();
    const Rect window = window_.frame();
    // Before the first fold the handle has no frame: where the free icon would be.
    const Rect bounds = panel.width() > 0 && panel.height() > 0
                            ? panel
                            : Rect(window.minX(), window.maxY() - 48, 48, 48);
    return SuiteSnapshot{
        .bounds = bounds,
        .area = visibleFrameFor(bounds).value_or(Rect()),
        .edge = dockEdge_,
        .visible = isFolded() && handle_.isVisible() && !isTransitioning() &&
                   !platform_.desktop.applicationHidden(),
        .dragging = handle_.isDragging() || isSuiteGliding(),
    };
}

void AutoCollapseController::publishSuite(bool force) {
    if (suiteMagnet_) suiteMagnet_->publish(force);
}

std::optional<SuiteTarget> AutoCollapseController::suiteTarget(const Rect& rect, const Rect& area,
                                                               bool overlapOnly,
                                                               bool passive) const {
    if (!suiteMagnet_) return std::nullopt;
    return suiteMagnet_->target(rect, area, overlapOnly, passive);
}

void AutoCollapseController::settleSuiteHandle(const SuiteTarget& target, bool animated) {
    finishSuiteGlide();
    quick_.hideQuickPanel();
    const Rect start = handle_.frame();
    const Rect visible = visibleFrameFor(target.bounds).value_or(target.bounds);
    dockEdge_ = target.edge;

    // The hidden window goes along, so that it unfolds beside the handle's new place.
    setWindowFrame(suiteExpandedFrame(visible, target, dockEdge_, expandedFrame_.size), false);
    expandedFrame_ = window_.frame();
    pendingEdgeSnap_ = false;
    updateFoldedAppearance();

    auto finish = [this, target, animated] {
        suiteGlideTimer_.cancel();
        handle_.setFrame(target.bounds);
        rememberCollapseHandle(target.bounds);
        handle_.highlight(false);
        if (animated) {
            handle_.pulseLink();
            if (suiteMagnet_) suiteMagnet_->linked();
        }
        publishSuite(true);
    };
    if (!animated || platform_.desktop.reduceMotion()) {
        finish();
        return;
    }
    suiteGlideEnd_ = std::move(finish);
    handle_.pullIn();
    glideStart_ = platform_.clock.now();
    suiteGlideTimer_ = platform_.clock.schedule(
        kGlideFrame, [this, start, to = target.bounds] { glideFrame(start, to); });
    // Now reported as moving, so that no sibling settles against a handle in flight.
    publishSuite(true);
}

void AutoCollapseController::glideFrame(const Rect& from, const Rect& to) {
    const double elapsed =
        std::chrono::duration<double>(platform_.clock.now() - glideStart_).count();
    const double t = std::min(elapsed / kGlideDuration, 1.0);
    // Smoothstep: starts and ends gently.
    const double e = t * t * (3 - 2 * t);
    handle_.setFrame(interpolated(from, to, e));
    if (t >= 1) {
        finishSuiteGlide();
        return;
    }
    suiteGlideTimer_ =
        platform_.clock.schedule(kGlideFrame, [this, from, to] { glideFrame(from, to); });
}

void AutoCollapseController::finishSuiteGlide() {
    // Taken out first: the end may start nothing new, but it must not run twice.
    std::function<void()> end = std::move(suiteGlideEnd_);
    suiteGlideEnd_ = nullptr;
    suiteGlideTimer_.cancel();
    if (end) end();
}

}  // namespace pilo
