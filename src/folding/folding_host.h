#pragma once

#include "platform/geometry.h"

#include <QString>

namespace pilo {

// What folding asks of the rest of the application: the flags other subsystems own, and the few
// things it has them do.
class FoldingHost {
  public:
    virtual ~FoldingHost() = default;

    // The user's "自动折叠" setting.
    virtual bool autoFold() const = 0;
    // A translation started from the window is in flight.
    virtual bool busy() const = 0;
    virtual bool updateInstalling() const = 0;
    virtual bool screenshotInProgress() const = 0;
    virtual bool closePromptVisible() const = 0;
    virtual bool settingsPanelVisible() const = 0;
    virtual bool accountPanelVisible() const = 0;

    // The window's status line.
    virtual void setStatus(const QString& text, bool error) = 0;
    // A pinned window takes the front among the suite's windows.
    virtual void claimSuiteFront() = 0;
    // The displays changed: a screenshot selection or overlay on the old ones goes away.
    virtual void cancelScreenshot() = 0;
};

// The quick translation panel as the poll drives it.
class QuickPanelPresence {
  public:
    virtual ~QuickPanelPresence() = default;

    // One poll tick while folded and the handle rests: opens on hover, closes when the pointer
    // has left.
    virtual void updateQuickPanel(double now, Point mouse, bool buttonsDown) = 0;
    // Hides it when shown.
    virtual void hideQuickPanel() = 0;
    virtual bool isQuickPanelShown() const = 0;
};

}  // namespace pilo
