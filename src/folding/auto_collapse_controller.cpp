/*
 * Runs the fold and unfold of the translation window. A 100 ms poll that reschedules itself feeds
 * updateAutoCollapse. That method keeps the folded handle in line with its siblings, then applies
 * the idle gate and the window-use test, folding once idleness has lasted kAutoCollapseDelay.
 * collapseWindow picks a handle rectangle (the remembered one, else one derived from the window's
 * edge), shows the handle and hides the window behind an optional animation; expandWindow rebuilds
 * the window frame from where the handle now is. expandedFrame_ and dockEdge_ are shared across
 * these paths so the window reopens beside the handle, and most window events only clear
 * idleSince_.
 */
#include "folding/auto_collapse_controller.h"

#include "folding/fold_flight.h"
#include "folding/fold_geometry.h"
#include "folding/fold_transition_view.h"
#include "folding/folded_handle_view.h"
#include "folding/folding_host.h"
#include "folding/folding_window.h"
#include "folding/handle_memory.h"
#include "folding/idle_rule.h"
#include "platform/desktop_input.h"
#include "platform/platform_services.h"
#include "platform/screens.h"
#include "suite/suite_arrangement.h"
#include "suite/suite_magnet.h"

#include <limits>

namespace pilo {

AutoCollapseController::AutoCollapseController(PlatformServices& platform, UserDefaults& defaults,
                                               FoldingHost& host, FoldingWindow& window,
                                               FoldedHandleView& handle, QuickPanelPresence& quick,
                                               QObject* parent)
    : QObject(parent),
      platform_(platform),
      defaults_(defaults),
      host_(host),
      window_(window),
      handle_(handle),
      quick_(quick) {}

AutoCollapseController::~AutoCollapseController() = default;

void AutoCollapseController::windowDidBuild() {
    expandedFrame_ = window_.frame();
    windowDisplayLayout_ = currentDisplayLayout();
    // windowDidBuild must run before polling matters: screensDidChange compares against the layout
    // recorded here.
    pollCall_ = platform_.clock.schedule(kPollInterval, [this] { pollTick(); });
}

void AutoCollapseController::stopPolling() {
    pollCall_.cancel();
}

void AutoCollapseController::pollTick() {
    // Scheduled first, so that whatever the tick does, the poll goes on.
    pollCall_ = platform_.clock.schedule(kPollInterval, [this] { pollTick(); });
    // Folded, with the pointer off the handle and no quick panel, a tick decides nothing from
    // the pointer: the desktop is not asked, which is most of what an idle tick costs.
    if (isFolded() && !handle_.isUnderPointer() && !handle_.isDragging() &&
        !quick_.isQuickPanelShown()) {
        // The NaN point stands for an unknown pointer position, so this tick makes no desktop
        // query.
        constexpr double kNowhere = std::numeric_limits<double>::quiet_NaN();
        updateAutoCollapse(now(), Point{kNowhere, kNowhere}, false);
        return;
    }
    updateAutoCollapse();
}

double AutoCollapseController::now() const {
    // Seconds since the clock's epoch; only differences against idleSince_ are used.
    return std::chrono::duration<double>(platform_.clock.now().time_since_epoch()).count();
}

void AutoCollapseController::updateAutoCollapse() {
    const PointerState pointer = platform_.desktop.pointer();
    updateAutoCollapse(now(), pointer.location, pointer.buttonsDown);
}

void AutoCollapseController::updateAutoCollapse(double now, Point mouse, bool buttonsDown) {
    // Folded upkeep: a resting handle gives way to a sibling's, and lights up while one is
    // dragged towards it. A glide moves the handle itself.
    if (isFolded() && !isTransitioning() && !platform_.desktop.applicationHidden() &&
        handle_.isVisible() && !isSuiteGliding()) {
        if (handle_.isDragging()) {
            quick_.hideQuickPanel();
        } else {
            const Rect handle = handle_.frame();
            // A handle that lies on no screen gets an empty rectangle as its area.
            const Rect visible = visibleFrameFor(handle).value_or(Rect());
            if (const std::optional<SuiteTarget> target =
                    suiteTarget(handle, visible, true, true)) {
                // The handle jumps to the sibling target without a glide; otherwise it only lights
                // up while the magnet reports it receiving.
                settleSuiteHandle(*target, false);
            } else {
                handle_.highlight(suiteMagnet_ && suiteMagnet_->receiving(handle, visible));
            }
            quick_.updateQuickPanel(now, mouse, buttonsDown);
        }
    } else {
        quick_.hideQuickPanel();
    }

    const IdleConditions conditions{
        .autoFold = host_.autoFold(),
        .updateInstalling = host_.updateInstalling(),
        .busy = host_.busy(),
        .screenshotInProgress = host_.screenshotInProgress(),
        .closePromptVisible = host_.closePromptVisible(),
        .transitioning = isTransitioning(),
        .applicationHidden = platform_.desktop.applicationHidden(),
        .windowMinimized = window_.isMinimized(),
        .expanded = !isFolded(),
        .windowVisible = window_.isVisible(),
    };
    switch (idleGate(conditions)) {
        // Clearing idleSince_ makes the idle period start over from zero.
        case IdleGate::reset:
            idleSince_.reset();
            return;
        // idleSince_ is kept here, so time spent held still counts: once the gate opens after the
        // delay has passed, the next idle tick folds at once.
        case IdleGate::hold:
            return;
        case IdleGate::open:
            break;
    }
    // The snap after a user move waits until the buttons are up and no live resize is running, so
    // a window is never snapped mid-drag.
    if (pendingEdgeSnap_ && !buttonsDown && !window_.isInLiveResize()) {
        snapToNearbyEdgeIfNeeded();
        pendingEdgeSnap_ = false;
    }
    const WindowUse use{
        .key = window_.isKey(),
        .sheetOrModal = window_.hasSheetOrModal(),
        .settingsPanelVisible = host_.settingsPanelVisible(),
        .accountPanelVisible = host_.accountPanelVisible(),
        .menuTracking = menuTracking_,
        .buttonsDown = buttonsDown,
        .liveResize = window_.isInLiveResize(),
        .pointerInside = window_.frame().contains(mouse),
    };
    if (windowInUse(use)) {
        idleSince_.reset();
        return;
    }
    // The first idle tick only records the time. For example, with idleness starting at t = 10,
    // the fold comes on the first tick at or after 10 + kAutoCollapseDelay.
    if (!idleSince_) {
        idleSince_ = now;
    } else if (now - *idleSince_ >= kAutoCollapseDelay) {
        // If collapseWindow refuses, idleSince_ is not cleared, so every later tick tries again.
        collapseWindow(false, false);
    }
}

void AutoCollapseController::collapseWindow(bool force, bool allowBusy) {
    const CollapseConditions conditions{
        .updateInstalling = host_.updateInstalling(),
        .screenshotInProgress = host_.screenshotInProgress(),
        .busy = host_.busy(),
        .expanded = !isFolded(),
        .windowKey = window_.isKey(),
        .windowMinimized = window_.isMinimized(),
        .windowVisible = window_.isVisible(),
        .settingsPanelVisible = host_.settingsPanelVisible(),
        .accountPanelVisible = host_.accountPanelVisible(),
    };
    // collapseWindow returns before touching any state when refused.
    if (collapseRefused(conditions, force, allowBusy)) return;

    const Rect window = window_.frame();
    // The frame is saved before the window is hidden; expandWindow reuses its size.
    expandedFrame_ = window;
    idleSince_.reset();

    const std::optional<RememberedHandle> remembered = rememberedCollapseHandle(defaults_);
    Rect handle;
    if (remembered) {
        dockEdge_ = remembered->edge;
        handle = remembered->frame;
    }
    // When no screen holds the rectangle, the window's own frame serves as the area.
    const Rect visible = visibleFrameFor(remembered ? remembered->frame : window).value_or(window);
    if (!remembered) {
        dockEdge_ = foldEdge(window, visible);
        handle = foldedFrame(window, dockEdge_, visible);
    }
    handle = clampFarEdgeWins(handle, visible);
    // Only a first handle makes room for a sibling: a remembered place is the user's.
    if (!remembered) {
        if (const std::optional<SuiteTarget> target = suiteTarget(handle, visible, true, false)) {
            handle = target->bounds;
            dockEdge_ = target->edge;
        }
    }
    // Whether it came from memory or was newly derived, the handle is saved together with
    // dockEdge_.
    rememberCollapseHandle(handle);
    updateFoldedAppearance();
    handle_.setFrame(handle);
    handle_.orderFront();
    // animateFold hides the window whether or not it animates.
    animateFold(window, handle);
    publishSuite(true);
}

void AutoCollapseController::manuallyCollapse() {
    // During a translation the button shows kBusyRefusal instead of folding; otherwise it passes
    // force, so focus does not block the fold.
    if (host_.busy()) {
        host_.setStatus(kBusyRefusal, true);
        return;
    }
    collapseWindow(true, false);
}

void AutoCollapseController::expandWindow() {
    // Calling this on an expanded window does nothing.
    if (!isFolded()) return;
    // The glide is finished first so that handle_.frame() is its final place. The fold is
    // cancelled so that its pending completion cannot tear down the view later.
    finishSuiteGlide();
    quick_.hideQuickPanel();
    cancelFoldAnimation();

    const Rect handle = handle_.frame();
    const Rect visible = visibleFrameFor(handle).value_or(expandedFrame_);
    // The new frame keeps the size saved at folding, placed beside the handle on its edge and then
    // inset within the visible frame.
    expandedFrame_ = suiteExpandedFrame(visible, SuiteTarget{handle, dockEdge_, 0}, dockEdge_,
                                        expandedFrame_.size);
    expandedFrame_ = insetExpandedFrame(expandedFrame_, visible, dockEdge_);
    // Going through setWindowFrame keeps windowDidMoveOrResize from treating this placement as a
    // user move.
    setWindowFrame(expandedFrame_, true);
    pendingEdgeSnap_ = false;

    host_.claimSuiteFront();
    collapseState_ = AutoCollapseState::expanded;
    publishSuite(true);
    idleSince_.reset();
    showExpandedEditor();
    // The handle is hidden only after the window is shown again.
    handle_.orderOut();
}

void AutoCollapseController::showExpandedEditor() {
    host_.claimSuiteFront();
    window_.showExpandedEditor();
}

void AutoCollapseController::snapToNearbyEdgeIfNeeded() {
    const Rect window = window_.frame();
    const std::optional<Rect> visible = visibleFrameFor(window);
    if (!visible) {
        // Off every screen, the window keeps no dock edge.
        dockEdge_.reset();
        return;
    }
    dockEdge_ = snapEdge(window, *visible);
    if (!dockEdge_) {
        // Not near an edge: the frame stays as it is and becomes the expanded frame.
        expandedFrame_ = window;
        return;
    }
    const Rect flush = flushAgainstEdge(window, *dockEdge_, *visible);
    setWindowFrame(flush, true);
    expandedFrame_ = flush;
}

void AutoCollapseController::screensDidChange() {
    std::vector<DisplayLayout> layout = currentDisplayLayout();
    // Only frames, scales and identifiers are compared, so a change to a visible frame alone
    // triggers nothing.
    if (layout == windowDisplayLayout_) return;
    windowDisplayLayout_ = std::move(layout);

    host_.cancelScreenshot();
    quick_.hideQuickPanel();
    const bool folded = isFolded();
    // The handle frame is read before the animation is cancelled.
    const Rect handleFrame = handle_.frame();
    cancelFoldAnimation();

    const std::optional<Rect> visible = visibleFrameFor(expandedFrame_);
    // With no screen for the saved frame, the window and handle stay where they were.
    if (!visible) return;
    const Rect refit = refittedExpandedFrame(expandedFrame_, *visible);
    // The frame is displayed only while the window is expanded and visible.
    setWindowFrame(refit, !folded && window_.isVisible());
    expandedFrame_ = refit;
    pendingEdgeSnap_ = false;
    idleSince_.reset();

    if (folded) {
        window_.orderOut();
        // Re-placed, not remembered: the user did not put it there.
        const Rect handle = clampFarEdgeWins(
            dockEdge_ ? foldedFrame(refit, dockEdge_, *visible) : handleFrame, *visible);
        updateFoldedAppearance();
        handle_.setFrame(handle);
    } else {
        // An expanded window loses its dock edge after a display change.
        dockEdge_.reset();
    }
    publishSuite(true);
}

void AutoCollapseController::moveFoldedHandle(const Rect& proposed, bool finished) {
    finishSuiteGlide();
    quick_.hideQuickPanel();
    // Drags are ignored unless the window is folded and settled.
    if (!isFolded() || isTransitioning()) return;
    const std::optional<Rect> visible = visibleFrameFor(proposed);
    if (!visible) return;
    const Rect dropped = clampFarEdgeWins(proposed, *visible);
    handle_.setFrame(dropped);
    const std::optional<SuiteTarget> target = suiteTarget(dropped, *visible, false, false);
    // During the drag, the highlight shows whether a release would join a sibling.
    handle_.highlight(target.has_value());
    publishSuite(false);
    // Only the release goes on to place the handle.
    if (!finished) return;
    if (target) {
        settleSuiteHandle(*target, true);
        return;
    }

    // snapEdge may give no edge, which leaves a free handle.
    dockEdge_ = snapEdge(dropped, *visible);
    // The hidden window follows, so that it unfolds from the new place.
    const Rect window = windowBesideHandle(dropped, dockEdge_, expandedFrame_.size, *visible);
    setWindowFrame(window, false);
    expandedFrame_ = window;
    pendingEdgeSnap_ = false;
    updateFoldedAppearance();

    const Rect handle = droppedHandleFrame(dropped, dockEdge_, *visible);
    // Dropped onto a sibling's handle: it makes room beside it.
    if (const std::optional<SuiteTarget> room = suiteTarget(handle, *visible, true, false)) {
        settleSuiteHandle(*room, false);
        return;
    }
    handle_.setFrame(handle);
    // Only a handle the user placed is remembered.
    rememberCollapseHandle(handle);
    publishSuite(true);
}

void AutoCollapseController::cancelFoldAnimation() {
    finishSuiteGlide();
    // A completion still pending becomes a no-op.
    ++transitionID_;
    transitionCompletion_.cancel();
    if (transition_) transition_->tearDown();
    isTransitioning_ = false;
}

void AutoCollapseController::windowDidBecomeKey() {
    host_.claimSuiteFront();
    idleSince_.reset();
}

void AutoCollapseController::windowDidResignKey() {
    idleSince_.reset();
}

void AutoCollapseController::windowWillMove() {
    idleSince_.reset();
}

void AutoCollapseController::windowDidMoveOrResize() {
    // Moves made by setWindowFrame and moves while folded are ignored. A user move marks a pending
    // snap for the next idle tick.
    if (adjustingWindowFrame_ || isFolded()) return;
    expandedFrame_ = window_.frame();
    pendingEdgeSnap_ = true;
    idleSince_.reset();
}

void AutoCollapseController::windowWillMiniaturize() {
    cancelFoldAnimation();
}

void AutoCollapseController::menuTrackingChanged(bool tracking) {
    menuTracking_ = tracking;
    idleSince_.reset();
}

void AutoCollapseController::applicationDidHide() {
    cancelFoldAnimation();
    handle_.orderOut();
    quick_.hideQuickPanel();
    idleSince_.reset();
}

void AutoCollapseController::applicationDidUnhide() {
    // An application that is unhidden while folded always comes back expanded.
    if (isFolded()) expandWindow();
}

void AutoCollapseController::mainWindowWillClose() {
    cancelFoldAnimation();
    handle_.orderOut();
    quick_.hideQuickPanel();
}

std::vector<AutoCollapseController::DisplayLayout> AutoCollapseController::currentDisplayLayout()
    const {
    std::vector<DisplayLayout> layout;
    for (const ScreenDescription& screen : platform_.screens.screens()) {
        layout.push_back({screen.frame, screen.scale, screen.identifier});
    }
    return layout;
}

std::optional<Rect> AutoCollapseController::visibleFrameFor(const Rect& rect) const {
    const std::vector<ScreenDescription> screens = platform_.screens.screens();
    if (const std::optional<ScreenDescription> screen = screenForFrame(rect, screens)) {
        return screen->visibleFrame;
    }
    return std::nullopt;
}

void AutoCollapseController::rememberCollapseHandle(const Rect& frame) {
    pilo::rememberCollapseHandle(defaults_, frame, dockEdge_);
}

void AutoCollapseController::updateFoldedAppearance() {
    collapseState_ = dockEdge_ ? AutoCollapseState::edgeCollapsed : AutoCollapseState::collapsed;
    handle_.setAppearance(dockEdge_);
}

void AutoCollapseController::setWindowFrame(const Rect& frame, bool display) {
    // windowDidMoveOrResize checks this flag, so moves caused by the call below are not taken as
    // user moves.
    adjustingWindowFrame_ = true;
    window_.setFrame(frame, display);
    adjustingWindowFrame_ = false;
}

void AutoCollapseController::animateFold(const Rect& from, const Rect& to) {
    // Without a view, with reduced motion, without a compositor, or when no snapshot can be taken,
    // the window is simply hidden.
    if (!transition_ || platform_.desktop.reduceMotion() || !platform_.desktop.compositing() ||
        !transition_->takeWindowSnapshot()) {
        window_.orderOut();
        return;
    }
    // The id is captured so that a later start or a cancellation turns this completion into a
    // no-op.
    const int id = ++transitionID_;
    isTransitioning_ = true;
    transition_->play(FoldFlight(from, to));
    // The window is hidden right after play starts, and the snapshot is what remains visible.
    window_.orderOut();
    transitionCompletion_ =
        platform_.clock.schedule(FoldFlight::kFoldAnimationDuration, [this, id] {
            if (transitionID_ != id) return;
            transition_->tearDown();
            isTransitioning_ = false;
        });
}

}  // namespace pilo
