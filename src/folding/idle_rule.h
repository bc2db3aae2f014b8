#pragma once

#include <optional>

namespace pilo {

// Seconds without focus and pointer before the window folds by itself.
inline constexpr double kAutoCollapseDelay = 3.0;

// What decides whether the idle count may run at all this tick.
struct IdleConditions {
    bool autoFold = true;
    bool updateInstalling = false;
    bool busy = false;
    bool screenshotInProgress = false;
    bool closePromptVisible = false;
    bool transitioning = false;
    bool applicationHidden = false;
    bool windowMinimized = false;
    bool expanded = true;
    bool windowVisible = true;
};

enum class IdleGate {
    // Something else is going on: the idle period starts over.
    reset,
    // Nothing to count now, but an idle period already begun stands (a fold is playing, or the
    // window is folded).
    hold,
    // The window is up and may be idle.
    open,
};

IdleGate idleGate(const IdleConditions& conditions);

// The signs that the user is with the window.
struct WindowUse {
    bool key = false;
    bool sheetOrModal = false;
    bool settingsPanelVisible = false;
    bool accountPanelVisible = false;
    bool menuTracking = false;
    bool buttonsDown = false;
    bool liveResize = false;
    bool pointerInside = false;
};

bool windowInUse(const WindowUse& use);

// When folding must not happen even on request.
struct CollapseConditions {
    bool updateInstalling = false;
    bool screenshotInProgress = false;
    bool busy = false;
    bool expanded = true;
    bool windowKey = false;
    bool windowMinimized = false;
    bool windowVisible = true;
    bool settingsPanelVisible = false;
    bool accountPanelVisible = false;
};

// `force` folds a focused window (the collapse button); `allowBusy` folds during a translation
// (closing the window to the background).
bool collapseRefused(const CollapseConditions& conditions, bool force, bool allowBusy);

}  // namespace pilo
