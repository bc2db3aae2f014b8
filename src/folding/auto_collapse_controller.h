#pragma once

#include "platform/clock.h"
#include "platform/geometry.h"
#include "suite/suite_snapshot.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pilo {

class FoldTransitionView;
class FoldedHandleView;
class FoldingHost;
class FoldingWindow;
class QuickPanelPresence;
class SuiteMagnet;
class UserDefaults;
struct PlatformServices;

enum class AutoCollapseState {
    expanded,
    // Folded into the free icon.
    collapsed,
    // Folded into a strip on a screen edge.
    edgeCollapsed,
};

// Folding the translation window into its handle and back: the idle rule run by a 0.1 s poll on
// the platform clock, fold and unfold, the choice of edge and handle rectangle, the handle's
// memory, the snap of a moved window and the repair after a display change. Main thread only.
class AutoCollapseController : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kPollInterval{100};
    // What the collapse button says while a translation runs.
    static inline const QString kBusyRefusal = QStringLiteral("翻译完成后才能收起。");

    AutoCollapseController(PlatformServices& platform, UserDefaults& defaults, FoldingHost& host,
                           FoldingWindow& window, FoldedHandleView& handle,
                           QuickPanelPresence& quick, QObject* parent = nullptr);
    ~AutoCollapseController() override;

    // The window has been built and placed: remember its frame and the displays, start the poll.
    void windowDidBuild();
    void stopPolling();
    bool isPolling() const { return pollCall_.isPending(); }

    // One poll tick: folded upkeep, then the idle rule. `now` in seconds of the clock.
    void updateAutoCollapse(double now, Point mouse, bool buttonsDown);
    // The same with the current time, pointer and buttons.
    void updateAutoCollapse();

    // Silently does nothing when refused.
    void collapseWindow(bool force, bool allowBusy);
    // The collapse button: folds even a focused window, but not during a translation.
    void manuallyCollapse();
    void expandWindow();
    // Brings the expanded window up with the caret in the input.
    void showExpandedEditor();
    void snapToNearbyEdgeIfNeeded();
    // The display configuration may have changed.
    void screensDidChange();
    // The handle's drag: proposed frame while dragging, and once more on release.
    void moveFoldedHandle(const Rect& proposed, bool finished);
    // The panel the fold is drawn in; without one, or when the desktop asks for reduced motion
    // or runs no compositor (translucent pixels would show black), folding is immediate.
    void setFoldTransition(FoldTransitionView* transition) { transition_ = transition; }
    // Plays the fold from the window frame to the handle frame, hiding the window at once.
    void animateFold(const Rect& from, const Rect& to);
    // Stops a running fold at once; the system stays folded. Safe at any time.
    void cancelFoldAnimation();
    bool isTransitioning() const { return isTransitioning_; }
    // Incremented by every start and every cancellation.
    int transitionID() const { return transitionID_; }

    // Window and application events.
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillMove();
    void windowDidMoveOrResize();
    void windowWillMiniaturize();
    void menuTrackingChanged(bool tracking);
    void applicationDidHide();
    void applicationDidUnhide();
    void mainWindowWillClose();
    // Something happened that restarts the idle period (a translation started or finished, the
    // setting changed).
    void resetIdle() { idleSince_.reset(); }

    // The sibling applications' handles to line up with; none: a lone handle.
    void setSuiteMagnet(SuiteMagnet* magnet) { suiteMagnet_ = magnet; }
    // The handle as the suite sees it, in system coordinates.
    SuiteSnapshot suiteSnapshot() const;
    // Moves the handle to a target beside a sibling's (system coordinates), gliding there when
    // animated, and the hidden window along so that it unfolds beside it.
    void settleSuiteHandle(const SuiteTarget& target, bool animated);
    // Jumps a running glide to its end.
    void finishSuiteGlide();
    bool isSuiteGliding() const { return suiteGlideTimer_.isPending(); }

    static constexpr std::chrono::milliseconds kGlideFrame{16};
    static constexpr double kGlideDuration = 0.26;

    AutoCollapseState collapseState() const { return collapseState_; }
    bool isFolded() const { return collapseState_ != AutoCollapseState::expanded; }
    std::optional<DockEdge> dockEdge() const { return dockEdge_; }
    const Rect& expandedFrame() const { return expandedFrame_; }
    std::optional<double> idleSince() const { return idleSince_; }
    bool pendingEdgeSnap() const { return pendingEdgeSnap_; }
    bool menuTracking() const { return menuTracking_; }

  private:
    // What identifies a display configuration: frames, scales and names, not the visible frames.
    struct DisplayLayout {
        Rect frame;
        double scale = 1;
        QString identifier;
        friend bool operator==(const DisplayLayout&, const DisplayLayout&) = default;
    };

    void pollTick();
    // Seconds of the platform clock.
    double now() const;
    std::vector<DisplayLayout> currentDisplayLayout() const;
    std::optional<Rect> visibleFrameFor(const Rect& rect) const;
    void rememberCollapseHandle(const Rect& frame);
    void updateFoldedAppearance();
    void setWindowFrame(const Rect& frame, bool display);
    void publishSuite(bool force);
    std::optional<SuiteTarget> suiteTarget(const Rect& rect, const Rect& area, bool overlapOnly,
                                           bool passive) const;
    void glideFrame(const Rect& from, const Rect& to);

    PlatformServices& platform_;
    UserDefaults& defaults_;
    FoldingHost& host_;
    FoldingWindow& window_;
    FoldedHandleView& handle_;
    QuickPanelPresence& quick_;

    AutoCollapseState collapseState_ = AutoCollapseState::expanded;
    std::optional<DockEdge> dockEdge_;
    Rect expandedFrame_;
    std::optional<double> idleSince_;
    bool adjustingWindowFrame_ = false;
    bool pendingEdgeSnap_ = false;
    bool menuTracking_ = false;
    std::vector<DisplayLayout> windowDisplayLayout_;
    ScheduledCall pollCall_;

    SuiteMagnet* suiteMagnet_ = nullptr;
    ScheduledCall suiteGlideTimer_;
    std::function<void()> suiteGlideEnd_;
    Clock::TimePoint glideStart_{};
    FoldTransitionView* transition_ = nullptr;
    ScheduledCall transitionCompletion_;
    int transitionID_ = 0;
    bool isTransitioning_ = false;
};

}  // namespace pilo
