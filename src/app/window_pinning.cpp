#include "app/window_pinning.h"

#include "app/colors.h"
#include "app/translation_window.h"
#include "app/ui_icon.h"
#include "preferences/settings_store.h"
#include "preferences/user_defaults.h"

#include <QToolButton>
#include <QWindow>

namespace pilo {

WindowPinning::WindowPinning(UserDefaults& defaults, const Bundle& bundle, Targets targets)
    : defaults_(defaults),
      bundle_(bundle),
      targets_(std::move(targets)),
      pinned_(settings_store::pinned(defaults)) {}

int WindowPinning::windowLevel() const {
    if (!pinned_) return 0;
    return suiteFrontmost_ ? 4 : 3;
}

void WindowPinning::toggle() {
    pinned_ = !pinned_;
    defaults_.setBool(defaultsKeys::kPinned, pinned_);
    apply();
    if (pinned_) claimSuiteFront();
}

void WindowPinning::apply() {
    if (!pinned_) suiteFrontmost_ = false;
    applyWindowLevel();
    TranslationWindow* window = targets_.window();
    if (!window) return;
    QToolButton* pin = window->pinButton;
    pin->setChecked(pinned_);
    pin->setText(QString());
    const QString label = pinned_ ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
    pin->setToolTip(label);
    pin->setAccessibleName(label);
    pin->setIcon(pinned_ ? uiIcon(bundle_, QStringLiteral("pin-fill"), QStringLiteral("pin.fill"),
                                  QStringLiteral("置顶"), colors::green())
                         : uiIcon(bundle_, QStringLiteral("pin"), QStringLiteral("pin"),
                                  QStringLiteral("置顶"), colors::secondaryLabel()));
}

void WindowPinning::applyWindowLevel() {
    targets_.panelsOnTop(pinned_);
    TranslationWindow* window = targets_.window();
    if (!window) return;
    // X11 knows one level above normal windows: pinned windows stay on top, and the suite's
    // frontmost one is also raised above its pinned siblings.
    Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != pinned_) {
        flags.setFlag(Qt::WindowStaysOnTopHint, pinned_);
        // The widget's flags change without a new native window (changing them the usual way
        // destroys and recreates it, and the window blinks); the native window's flags go to the
        // window manager as a request for the "above" state.
        window->overrideWindowFlags(flags);
        if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
    }
    if (pinned_ && suiteFrontmost_ && window->isVisible()) window->raise();
}

void WindowPinning::claimSuiteFront() {
    if (!pinned_) return;
    targets_.activateInSuite();
    suiteFrontmost_ = true;
    applyWindowLevel();
}

void WindowPinning::peerActivated() {
    suiteFrontmost_ = false;
    applyWindowLevel();
}

}  // namespace pilo
