#pragma once

#include "platform/error.h"
#include "preferences/settings_store.h"
#include "translation/capitalization_style.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pilo {

class LoginItems;
class ShortcutsController;
class UserDefaults;

// What the settings need from the application around them.
class SettingsHost {
  public:
    virtual ~SettingsHost() = default;
    virtual void setStatus(const QString& text, bool error) = 0;
    // The capitalisation in force changed: the translation on screen is shown again with it.
    virtual void capitalizationDidChange(CapitalizationStyle style) = 0;
    // The auto-fold setting changed; the idle period starts over.
    virtual void autoFoldDidChange(bool on) = 0;
    // Asks the service client to empty the translation cache; false when there is no client
    // (the completion is then never called).
    virtual bool clearTranslationCache(std::function<void(Result<void>)> completion) = 0;

    // Closing the translation window.
    // The close button does nothing now: an update installing, a screenshot translation, or a
    // dialog on the window.
    virtual bool closeIgnored() const = 0;
    // Shows the close prompt on the window; the completion gets the choice (ask = cancelled) and
    // whether it is to be remembered.
    virtual void showClosePrompt(std::function<void(CloseBehavior, bool)> completion) = 0;
    virtual void terminate() = 0;
    // Settings and account panels out of the way, a running fold animation cancelled, the
    // window folded even while a translation runs.
    virtual void foldToBackground() = 0;
    // The window is really closing: the fold animation, the handle and the quick panel go.
    virtual void mainWindowWillClose() = 0;
};

// The settings of the settings menu and panel: capitalisation, auto-fold, launch at login, the
// close behaviour with its prompt, clearing the translation cache and restoring the defaults.
// Every change is stored at once; `changed` tells the menu and the panel to show it.
class SettingsController : public QObject {
    Q_OBJECT
  public:
    SettingsController(UserDefaults& defaults, LoginItems& loginItems,
                       ShortcutsController& shortcuts, SettingsHost& host,
                       QObject* parent = nullptr);

    // The first-run login default: registered once unless the user already chose, then the
    // login item's real state read.
    void applyFirstRunLoginDefault();

    CapitalizationStyle capitalization() const { return capitalization_; }
    bool autoFold() const { return autoFold_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    // Read from the store every time.
    CloseBehavior closeBehavior() const;

    // A menu item's stored text; anything unknown does nothing.
    void setCapitalization(const QString& rawValue);
    // The panel's popup index.
    void panelCapitalizationChanged(int index);
    void panelCloseBehaviorChanged(int index);
    void toggleAutoFold(bool on);
    // The state wanted; none: the opposite of the current one.
    void toggleLaunchAtLogin(std::optional<bool> wanted = std::nullopt);
    void clearTranslationCache();
    void resetSettings();

    bool cacheClearing() const { return cacheClearing_; }
    const QString& translationCacheStatus() const { return translationCacheStatus_; }

    // The close button of the translation window; the window itself never closes by it.
    void windowShouldClose();
    void applyCloseChoice(CloseBehavior choice, bool remember);
    void windowWillClose();
    bool closePromptVisible() const { return closePromptVisible_; }
    bool closingMainWindow() const { return closingMainWindow_; }

  signals:
    // Something the menu or the panel shows changed.
    void changed();

  private:
    void storeCapitalization(CapitalizationStyle style);
    // Reads the login item's state and stores it.
    void readLaunchAtLogin();

    UserDefaults& defaults_;
    LoginItems& loginItems_;
    ShortcutsController& shortcuts_;
    SettingsHost& host_;

    CapitalizationStyle capitalization_;
    bool autoFold_;
    bool launchAtLogin_;
    bool cacheClearing_ = false;
    QString translationCacheStatus_;
    bool closePromptVisible_ = false;
    bool closingMainWindow_ = false;
};

}  // namespace pilo
