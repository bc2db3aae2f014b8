// Keeping the translation window above other windows.
#include "app/app_delegate.h"

#include "preferences/settings_panel.h"

#include "app/colors.h"
#include "app/translation_window.h"
#include "app/ui_icon.h"
#include "preferences/user_defaults.h"

#include <QToolButton>
#include <QWindow>

namespace pilo {

void AppDelegate::togglePin() {
    pinned_ = !pinned_;
    defaults_.setBool(defaultsKeys::kPinned, pinned_);
    applyPin();
    if (pinned_) claimSuiteFront();
}

void AppDelegate::applyPin() {
    if (!pinned_) suiteFrontmost_ = false;
    applyWindowLevel();
    if (!window_) return;
    QToolButton* pin = window_->pinButton;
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

int AppDelegate::windowLevel() const {
    if (!pinned_) return 0;
    return suiteFrontmost_ ? 4 : 3;
}

void AppDelegate::applyWindowLevel() {
    account_->setPanelStaysOnTop(pinned_);
    if (settingsPanel_) settingsPanel_->setStaysOnTop(pinned_);
    if (!window_) return;
    // X11 knows one level above normal windows: pinned windows stay on top, and the suite's
    // frontmost one is also raised above its pinned siblings.
    Qt::WindowFlags flags = window_->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != pinned_) {
        flags.setFlag(Qt::WindowStaysOnTopHint, pinned_);
        // The widget's flags change without a new native window (changing them the usual way
        // destroys and recreates it, and the window blinks); the native window's flags go to the
        // window manager as a request for the "above" state.
        window_->overrideWindowFlags(flags);
        if (QWindow* handle = window_->windowHandle()) handle->setFlags(flags);
    }
    if (pinned_ && suiteFrontmost_ && window_->isVisible()) window_->raise();
}

}  // namespace pilo
