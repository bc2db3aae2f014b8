/*
 * Pure decisions over snapshots of flags: whether the idle count runs, whether the user is with
 * the window, and whether a fold is refused.
 */
#include "folding/idle_rule.h"

namespace pilo {

IdleGate idleGate(const IdleConditions& c) {
    // These reset even while a fold is playing.
    if (!c.autoFold || c.updateInstalling || c.busy || c.screenshotInProgress ||
        c.closePromptVisible) {
        return IdleGate::reset;
    }
    // Checked before hidden and minimized, so a playing fold holds the count instead of resetting
    // it.
    if (c.transitioning) return IdleGate::hold;
    if (c.applicationHidden || c.windowMinimized) return IdleGate::reset;
    if (!c.expanded) return IdleGate::hold;
    if (!c.windowVisible) return IdleGate::reset;
    return IdleGate::open;
}

bool windowInUse(const WindowUse& u) {
    return u.key || u.sheetOrModal || u.settingsPanelVisible || u.accountPanelVisible ||
           u.menuTracking || u.buttonsDown || u.liveResize || u.pointerInside;
}

bool collapseRefused(const CollapseConditions& c, bool force, bool allowBusy) {
    return c.updateInstalling || c.screenshotInProgress || (c.busy && !allowBusy) || !c.expanded ||
           (!force && c.windowKey) || c.windowMinimized || !c.windowVisible ||
           c.settingsPanelVisible || c.accountPanelVisible;
}

}  // namespace pilo
