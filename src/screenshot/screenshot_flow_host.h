#pragma once

#include "platform/error.h"
#include "translation/capitalization_style.h"
#include "translation/translation_direction.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace pilo {

// Other operations that must end before a screenshot run may start.
struct ScreenshotBlockers {
    bool updateInstalling = false;
    // A translation started from the window is running.
    bool translating = false;
    bool foldAnimating = false;
    // An account change is in flight or the account panel is open.
    bool accountBusy = false;
    // The main window shows a sheet.
    bool sheetShown = false;

    bool any() const {
        return updateInstalling || translating || foldAnimating || accountBusy || sheetShown;
    }
};

// What the screenshot flow needs from the application around it: its windows, its status line,
// its idle rule and its service client.
class ScreenshotFlowHost {
  public:
    virtual ~ScreenshotFlowHost() = default;

    virtual ScreenshotBlockers screenshotBlockers() const = 0;
    virtual void setStatus(const QString& text, bool error) = 0;
    // Other features consult the flag (folding, the quick panel, the account, updates).
    virtual void screenshotInProgressDidChange(bool inProgress) = 0;
    virtual void cancelFoldAnimation() = 0;
    // The screen-recording permission is missing: the alert that explains where to grant it.
    virtual void showScreenCapturePermissionAlert() = 0;

    // The facts a run remembers, and the windows it hides and brings back.
    virtual bool isFolded() const = 0;
    virtual bool isMainWindowVisible() const = 0;
    virtual bool isSettingsPanelVisible() const = 0;
    // The settings panel, the main window, the folded handle and the quick panel.
    virtual void orderOutWindowsForScreenshot() = 0;
    // The folded handle comes back even when the application is not active.
    virtual void orderFrontFoldedHandle() = 0;
    virtual void orderFrontMainWindow() = 0;
    virtual void orderFrontSettingsPanel() = 0;
    // Restarts the idle period of the fold rule.
    virtual void clearIdleStart() = 0;

    virtual bool hasServiceClient() const = 0;
    // One translated text per line, same order; the completion runs on the main thread, and
    // never when the call was superseded.
    virtual void translateLines(const QStringList& texts, TranslationDirection direction,
                                std::function<void(Result<QStringList>)> completion) = 0;
    virtual CapitalizationStyle capitalization() const = 0;
};

}  // namespace pilo
