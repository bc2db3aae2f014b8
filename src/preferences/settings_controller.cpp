/*
 * Keeps the settings that the menu and the panel show, writing each change to the user defaults at
 * once and passing its effects to the host. The constructor copies capitalisation, auto-fold and
 * launch at login out of the store once, while closeBehavior is read afresh on every call. Every
 * method that tries to change launch at login re-reads it from the login-item service afterwards,
 * so the cached flag and the stored key follow the service, not the request. Cache clearing and
 * the close prompt are asynchronous: a flag blocks a second request until the bound completion
 * resets it.
 */
#include "preferences/settings_controller.h"

#include "platform/dispatch.h"
#include "platform/login_items.h"
#include "preferences/settings_texts.h"
#include "preferences/shortcuts_controller.h"
#include "preferences/user_defaults.h"

namespace pilo {

// Only these three values are cached. Reading them through settings_store turns an absent or
// unusable value into its default without writing it back.
SettingsController::SettingsController(UserDefaults& defaults, LoginItems& loginItems,
                                       ShortcutsController& shortcuts, SettingsHost& host,
                                       QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      loginItems_(loginItems),
      shortcuts_(shortcuts),
      host_(host),
      capitalization_(settings_store::capitalization(defaults)),
      autoFold_(settings_store::autoFold(defaults)),
      launchAtLogin_(settings_store::launchAtLogin(defaults)) {}

void SettingsController::applyFirstRunLoginDefault() {
    // The marker key makes the first-run registration happen once per store. It is written whether
    // or not registration succeeded, so a failure is not retried on the next launch.
    if (!defaults_.contains(defaultsKeys::kLoginDefaultApplied)) {
        // A stored choice, even an unreadable one, is the user's: only a fresh install is
        // registered.
        if (!defaults_.contains(defaultsKeys::kLaunchAtLogin)) {
            try {
                loginItems_.registerMainApp();
            } catch (const Error&) {
                // The state read below shows the truth.
            }
        }
        defaults_.setBool(defaultsKeys::kLoginDefaultApplied, true);
    }
    // Runs on every call, not only on the first run, so a change of the login item made outside
    // the application reaches the cached flag and the stored key.
    readLaunchAtLogin();
    emit changed();
}

CloseBehavior SettingsController::closeBehavior() const {
    return settings_store::closeBehavior(defaults_);
}

// Shared by the menu path and the panel path. It does not emit changed, so each caller emits after
// it.
void SettingsController::storeCapitalization(CapitalizationStyle style) {
    capitalization_ = style;
    defaults_.setString(defaultsKeys::kCapitalization, rawValue(style));
    host_.capitalizationDidChange(style);
}

void SettingsController::setCapitalization(const QString& raw) {
    // A text matching none of the three raw values returns before anything is stored, emitted or
    // reported.
    if (raw != rawValue(CapitalizationStyle::unchanged) &&
        raw != rawValue(CapitalizationStyle::upperFirst) &&
        raw != rawValue(CapitalizationStyle::lowerFirst)) {
        return;
    }
    const CapitalizationStyle style = capitalizationStyleFromRaw(raw);
    storeCapitalization(style);
    emit changed();
    // Unlike the panel path, the menu path also reports a status line: the set prefix followed by
    // the style's label.
    host_.setStatus(settings_texts::kCapitalizationSet + capitalizationLabel(style), false);
}

void SettingsController::panelCapitalizationChanged(int index) {
    static constexpr CapitalizationStyle kStyles[] = {CapitalizationStyle::unchanged,
                                                      CapitalizationStyle::upperFirst,
                                                      CapitalizationStyle::lowerFirst};
    // Indices outside 0 to 2 are ignored, so the table is never read out of bounds.
    if (index < 0 || index > 2) return;
    storeCapitalization(kStyles[index]);
    emit changed();
}

void SettingsController::panelCloseBehaviorChanged(int index) {
    static constexpr CloseBehavior kBehaviors[] = {CloseBehavior::ask, CloseBehavior::background,
                                                   CloseBehavior::quit};
    if (index < 0 || index > 2) return;
    // Only the store is written. There is no cached close behaviour to update, because
    // closeBehavior reads the store each time.
    defaults_.setString(defaultsKeys::kCloseBehavior, rawValue(kBehaviors[index]));
    emit changed();
}

void SettingsController::toggleAutoFold(bool on) {
    autoFold_ = on;
    defaults_.setBool(defaultsKeys::kAutoFold, on);
    host_.autoFoldDidChange(on);
    emit changed();
}

void SettingsController::readLaunchAtLogin() {
    // Any status other than enabled counts as off.
    launchAtLogin_ = loginItems_.status() == LoginItems::Status::enabled;
    defaults_.setBool(defaultsKeys::kLaunchAtLogin, launchAtLogin_);
}

void SettingsController::toggleLaunchAtLogin(std::optional<bool> wanted) {
    // Without a wanted state the cached flag is flipped: a cached true gives on = false and an
    // unregister.
    const bool on = wanted.value_or(!launchAtLogin_);
    std::optional<Error> failure;
    try {
        if (on) {
            loginItems_.registerMainApp();
        } else {
            loginItems_.unregisterMainApp();
        }
    } catch (const Error& error) {
        failure = error;
    }
    // The stored value and the controls follow the service, whatever was asked.
    readLaunchAtLogin();
    emit changed();
    // A thrown error wins. Otherwise the real state decides, and asking for on without reaching
    // enabled gives the approval text; for example, on = true with no error and a status other
    // than enabled shows kLoginNeedsApproval.
    if (failure) {
        host_.setStatus(settings_texts::kLoginChangeFailed + failure->localizedDescription(), true);
    } else if (launchAtLogin_) {
        host_.setStatus(settings_texts::kLoginEnabled, false);
    } else if (on) {
        host_.setStatus(settings_texts::kLoginNeedsApproval, false);
    } else {
        host_.setStatus(settings_texts::kLoginDisabled, false);
    }
}

void SettingsController::clearTranslationCache() {
    // A second click while a clear is running is dropped.
    if (cacheClearing_) return;
    const bool started =
        host_.clearTranslationCache(dispatch::bound(this, [this](Result<void> outcome) {
            cacheClearing_ = false;
            // The outcome text stays until the next clear replaces it.
            translationCacheStatus_ =
                outcome.ok() ? settings_texts::kCacheCleared : settings_texts::kCacheClearFailed;
            emit changed();
        }));
    // When the host has no client the completion never runs, so the flag stays false and nothing
    // is emitted.
    if (!started) return;
    cacheClearing_ = true;
    emit changed();
}

void SettingsController::resetSettings() {
    // Auto-fold is written as true, while capitalisation and close behaviour are removed, so those
    // two read back as their defaults through settings_store.
    capitalization_ = CapitalizationStyle::unchanged;
    autoFold_ = true;
    defaults_.setBool(defaultsKeys::kAutoFold, true);
    defaults_.remove(defaultsKeys::kCapitalization);
    defaults_.remove(defaultsKeys::kCloseBehavior);
    // The three shortcut keys go with the shortcuts: Enter, Ctrl+Enter and Super+T.

    std::optional<Error> loginFailure;
    try {
        // Restoring the defaults turns launch at login on. A failure is kept and reported after
        // the success line.
        loginItems_.registerMainApp();
    } catch (const Error& error) {
        loginFailure = error;
    }
    readLaunchAtLogin();

    // The returned flag is false when the default hot key could not be registered, and it adds an
    // error status below.
    const bool hotKeyRegistered = shortcuts_.restoreDefaultShortcuts();
    host_.autoFoldDidChange(true);
    emit changed();
    host_.capitalizationDidChange(CapitalizationStyle::unchanged);

    host_.setStatus(settings_texts::kDefaultsRestored, false);
    if (loginFailure) {
        host_.setStatus(
            settings_texts::kRestoredButLoginFailed + loginFailure->localizedDescription(), true);
    }
    if (!hotKeyRegistered) host_.setStatus(settings_texts::kDefaultHotKeyUnavailable, true);
}

void SettingsController::windowShouldClose() {
    // A close that the host ignores, or one made while a prompt is already shown, does nothing.
    if (host_.closeIgnored() || closePromptVisible_) return;
    const CloseBehavior behavior = closeBehavior();
    if (behavior != CloseBehavior::ask) {
        applyCloseChoice(behavior, false);
        return;
    }
    // Set before the prompt shows, so a repeated click during the prompt is dropped.
    closePromptVisible_ = true;
    host_.showClosePrompt(dispatch::bound(this, [this](CloseBehavior choice, bool remember) {
        closePromptVisible_ = false;
        applyCloseChoice(choice, remember);
    }));
}

void SettingsController::applyCloseChoice(CloseBehavior choice, bool remember) {
    // A cancelled prompt returns ask: nothing is stored and the window stays as it is.
    if (choice == CloseBehavior::ask) return;
    // Only a remembered choice is stored, so the next close skips the prompt. For example, quit
    // with remember writes the raw value of quit and then terminates.
    if (remember) {
        defaults_.setString(defaultsKeys::kCloseBehavior, rawValue(choice));
        emit changed();
    }
    if (choice == CloseBehavior::quit) {
        host_.terminate();
    } else {
        host_.foldToBackground();
    }
}

void SettingsController::windowWillClose() {
    // The flag lets other code, through closingMainWindow, tell a real close from the close
    // button, which only folds or quits through applyCloseChoice.
    closingMainWindow_ = true;
    host_.mainWindowWillClose();
}

}  // namespace pilo
