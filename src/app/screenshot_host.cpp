/*
 * Presents the application controller to the screenshot flow: most methods forward to the
 * controller, its window, panels, auto-collapse controller or gateway, and the permission alert is
 * built here. Parts that may be absent are null-checked, so calls on them do nothing or answer
 * false. While a screenshot is in progress, a named entry in the translation's blocker set holds
 * translating back, and the buttons are refreshed on each change. orderOutWindowsForScreenshot
 * hides every app window and panel; the order-front methods bring single ones back.
 */
#include "app/screenshot_host.h"

#include "app/app_delegate.h"
#include "app/translation_window.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folded_panel.h"
#include "platform/widgets/alert_width.h"
#include "preferences/settings_panel.h"
#include "screenshot/screenshot_texts.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace pilo {

namespace {

// A window-modal dialog attached to the window.
bool showsSheet(const QWidget* window) {
    // No window means no sheet can be attached to it.
    if (window == nullptr) return false;
    // The search is recursive, so a dialog is found whether it is a direct child or nested deeper.
    const auto dialogs = window->findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        // Only a visible, window-modal dialog counts; hidden or application-modal dialogs do not.
        return dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
    });
}

}  // namespace

ScreenshotBlockers AppScreenshotHost::screenshotBlockers() const {
    // The folding controller may be absent; then no fold animation is reported.
    const AutoCollapseController* folding = app_.autoCollapse();
    // The account counts as busy both while it changes and while its panel is merely open.
    return {
        .updateInstalling = app_.updateInstalling(),
        .translating = app_.busy(),
        .foldAnimating = folding != nullptr && folding->isTransitioning(),
        .accountBusy = app_.accountChanging() || app_.accountPanelVisible(),
        .sheetShown = showsSheet(app_.window()),
    };
}

void AppScreenshotHost::setStatus(const QString& text, bool error) {
    app_.setStatus(text, error);
}

void AppScreenshotHost::screenshotInProgressDidChange(bool inProgress) {
    if (inProgress) {
        // The blockers are a set, so adding the name twice leaves one entry and one remove clears
        // it.
        app_.translation().blockers().add(blockerReasons::kScreenshot);
    } else {
        app_.translation().blockers().remove(blockerReasons::kScreenshot);
    }
    // Runs in both branches so the buttons follow the new blocker set.
    app_.updateButtons();
}

void AppScreenshotHost::cancelFoldAnimation() {
    if (AutoCollapseController* folding = app_.autoCollapse()) folding->cancelFoldAnimation();
}

void AppScreenshotHost::showScreenCapturePermissionAlert() {
    // The same message serves as the window title and the main text.
    QMessageBox alert(QMessageBox::Warning, screenshot_texts::kPermissionMessage,
                      screenshot_texts::kPermissionMessage, QMessageBox::NoButton, app_.window());
    alert.setInformativeText(screenshot_texts::permissionInformativeText(app_.bundle().path()));
    QPushButton* open =
        alert.addButton(screenshot_texts::kPermissionOpenSettings, QMessageBox::AcceptRole);
    alert.addButton(screenshot_texts::kPermissionCancel, QMessageBox::RejectRole);
    alert.setDefaultButton(open);
    widenForTitle(alert);
    // exec blocks until a button is picked; only the open-settings button leads to the system
    // settings link.
    alert.exec();
    if (alert.clickedButton() == open) {
        QDesktopServices::openUrl(QUrl(QStringLiteral(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture")));
    }
}

bool AppScreenshotHost::isFolded() const {
    const AutoCollapseController* folding = app_.autoCollapse();
    return folding != nullptr && folding->isFolded();
}

bool AppScreenshotHost::isMainWindowVisible() const {
    return app_.window() != nullptr && app_.window()->isVisible();
}

bool AppScreenshotHost::isSettingsPanelVisible() const {
    return app_.settingsPanelVisible();
}

void AppScreenshotHost::orderOutWindowsForScreenshot() {
    app_.orderOutSettingsPanel();
    // Each window or panel is hidden only if it exists.
    if (TranslationWindow* window = app_.window()) window->hide();
    if (FoldedPanel* handle = app_.foldedPanel()) handle->orderOut();
    if (QuickTranslationController* quick = app_.quickTranslation()) quick->hideQuickPanel();
}

void AppScreenshotHost::orderFrontFoldedHandle() {
    if (FoldedPanel* handle = app_.foldedPanel()) handle->orderFront();
}

void AppScreenshotHost::orderFrontMainWindow() {
    if (TranslationWindow* window = app_.window()) {
        // show alone may leave it behind other windows; raise brings it to the top.
        window->show();
        window->raise();
    }
}

void AppScreenshotHost::orderFrontSettingsPanel() {
    // Where the user left it: not centred again, as opening it anew would.
    if (SettingsPanel* panel = app_.settingsPanel()) {
        panel->show();
        panel->raise();
    }
}

void AppScreenshotHost::clearIdleStart() {
    if (AutoCollapseController* folding = app_.autoCollapse()) folding->resetIdle();
}

bool AppScreenshotHost::hasServiceClient() const {
    return app_.gateway() != nullptr;
}

void AppScreenshotHost::translateLines(const QStringList& texts, TranslationDirection direction,
                                       std::function<void(Result<QStringList>)> completion) {
    if (Gateway* gateway = app_.gateway()) {
        // Without a gateway the completion is dropped and never called.
        gateway->zovizadudLines(texts, direction, std::move(completion));
    }
}

CapitalizationStyle AppScreenshotHost::capitalization() const {
    return app_.capitalization();
}

}  // namespace pilo
