// The settings menu and panel, the shortcuts named in tooltips, and what closing the translation
// window does: forwards to the settings controller and the widgets it drives.
#include "app/app_delegate.h"

#include "account/account_panel.h"
#include "app/colors.h"
#include "app/product_website.h"
#include "app/translation_window.h"
#include "folding/auto_collapse_controller.h"
#include "folding/quick_translation.h"
#include "folding/quick_translation_panel.h"
#include "platform/dispatch.h"
#include "platform/widgets/alert_width.h"
#include "platform/platform_services.h"
#include "platform/screens.h"
#include "preferences/settings_menu.h"
#include "preferences/settings_panel.h"
#include "preferences/settings_texts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace pilo {

namespace {

// A window-modal dialog on the window: the macOS sheet.
bool hasSheet(const QWidget* window) {
    // Only direct children count, and only those that are visible and window-modal, so hidden or
    // ordinary child dialogs do not block closing.
    const auto dialogs = window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
    });
}

}  // namespace

// The website entry gets an action only when productWebsite finds one in the bundle; otherwise the
// menu receives an empty function.
void AppDelegate::makeSettingsMenu() {
    if (!window_) return;
    std::function<void()> website;
    if (productWebsite(bundle_)) {
        website = dispatch::bound(this, [this] { openWebsite(); });
    }
    settingsMenu_ = new SettingsMenu(*settings_, *shortcuts_, std::move(website), window_);
    // A click opens the panel; holding the button or the right button opens the menu.
    QToolButton* button = window_->settingsButton;
    button->setMenu(settingsMenu_);
    // With DelayedPopup a plain click triggers the button and a press-and-hold opens the menu; the
    // custom context menu handler adds the right-button path.
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, settingsMenu_, [this, button](QPoint at) {
        // The click point is mapped to global coordinates so the menu opens under the pointer.
        if (settingsMenu_) settingsMenu_->popup(button->mapToGlobal(at));
    });
}

// Refused while the account is changing, and the account panel is hidden first. The panel is
// created on the first call and kept, so its pin and update states are set once here and
// afterwards through applyWindowLevel and setUpdateState.
void AppDelegate::showSettings() {
    if (account_->accountChanging()) return;
    if (AccountPanel* panel = account_->panel()) panel->hide();
    if (!settingsPanel_) {
        const SettingsLook look{
            .appIcon = window_ ? window_->windowIcon() : QIcon(),
            .ink = colors::ink(),
            .background = colors::windowBackground(),
            .secondaryLabel = colors::secondaryLabel(),
            .systemRed = colors::systemRed(),
        };
        settingsPanel_ = new SettingsPanel(
            *settings_, *shortcuts_,
            bundle_.infoString(QStringLiteral("CFBundleShortVersionString")).value_or(QString()),
            look);
        settingsPanel_->setStaysOnTop(pinned());
        settingsPanel_->setUpdateState(updateState_);
        // The old message is cleared before a manual check starts, so the panel shows only the new
        // check's statuses.
        connect(settingsPanel_->updateButton, &QPushButton::clicked, this, [this] {
            settingsPanel_->setUpdateMessage(QString(), false);
            checkForUpdates(true);
        });
    }
    // Runs on every show, not only when the panel is created.
    settingsPanel_->syncSettingsPanel();
    // Centred on the screen the window is on (where the user is looking), every time it is shown.
    const std::vector<ScreenDescription> screens = platform_.screens.screens();
    std::optional<ScreenDescription> screen;
    // The screen holding the window's frame is chosen, else the first screen; with no screens at
    // all the panel keeps its last position.
    if (window_)
        screen = screenForFrame(platform_.screens.fromNative(window_->frameGeometry()), screens);
    if (!screen && !screens.empty()) screen = screens.front();
    if (screen) {
        const Rect visible = screen->visibleFrame;
        const QSize size = settingsPanel_->frameSize();
        // Example: a visible frame with midX 960 and a 600-wide panel gives x = 960 - 300 = 660;
        // the rectangle is converted to native coordinates only after centring.
        const Rect centred(visible.midX() - size.width() / 2.0,
                           visible.midY() - size.height() / 2.0, size.width(), size.height());
        settingsPanel_->move(platform_.screens.toNative(centred).topLeft());
    }
    settingsPanel_->show();
    settingsPanel_->raise();
    settingsPanel_->activateWindow();
}

SettingsMenu* AppDelegate::settingsMenu() const {
    return settingsMenu_;
}

SettingsPanel* AppDelegate::settingsPanel() const {
    return settingsPanel_;
}

bool AppDelegate::settingsPanelVisible() const {
    return settingsPanel_ && settingsPanel_->isVisible();
}

void AppDelegate::capitalizationDidChange(CapitalizationStyle style) {
    flow_.setCapitalization(style);
    updateButtons();
}

void AppDelegate::autoFoldDidChange(bool /*on*/) {
    if (autoCollapse_) autoCollapse_->resetIdle();
}

bool AppDelegate::clearTranslationCache(std::function<void(Result<void>)> completion) {
    if (!gateway_) return false;
    gateway_->clearCache(std::move(completion));
    return true;
}

// Closing is ignored while an update installs, a screenshot runs or a window-modal dialog is open
// on the window.
bool AppDelegate::closeIgnored() const {
    return updateInstalling() || screenshotInProgress() || (window_ && hasSheet(window_));
}

// Opens a window-modal question and reports through the completion later: background, quit, or ask
// for any other ending (cancel or dismissal), plus the suppression checkbox state.
void AppDelegate::showClosePrompt(std::function<void(CloseBehavior, bool)> completion) {
    auto* prompt =
        new QMessageBox(QMessageBox::Question, QStringLiteral("墨舟"),
                        settings_texts::kClosePromptMessage, QMessageBox::NoButton, window_);
    prompt->setInformativeText(settings_texts::kClosePromptInformative);
    // The application's icon, as on every other dialog, rather than the stock question mark.
    QIcon icon = window_ ? window_->windowIcon() : QIcon();
    // The bundle's AppIcon.png, when present, replaces the window icon.
    if (const auto path = bundle_.resourcePath(QStringLiteral("AppIcon"), QStringLiteral("png"))) {
        icon = QIcon(*path);
    }
    if (!icon.isNull()) {
        // The pixmap is taken at the dialog's device pixel ratio, so the 64-pixel icon is drawn at
        // the screen's scale.
        prompt->setIconPixmap(icon.pixmap(QSize(64, 64), prompt->devicePixelRatioF()));
    }
    QPushButton* background =
        prompt->addButton(settings_texts::kClosePromptBackground, QMessageBox::AcceptRole);
    QPushButton* quit =
        prompt->addButton(settings_texts::kClosePromptQuit, QMessageBox::DestructiveRole);
    prompt->addButton(settings_texts::kClosePromptCancel, QMessageBox::RejectRole);
    // The background button is the default, so Return chooses folding into the background.
    prompt->setDefaultButton(background);
    prompt->setCheckBox(new QCheckBox(settings_texts::kClosePromptSuppression, prompt));
    widenForTitle(*prompt);
    prompt->setWindowModality(Qt::WindowModal);
    // The prompt deletes itself after closing; the finished handler uses the prompt as its context
    // and reads clickedButton before that.
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(prompt, &QMessageBox::finished, prompt,
                     [prompt, background, quit, completion = std::move(completion)] {
                         const QAbstractButton* clicked = prompt->clickedButton();
                         const CloseBehavior choice = clicked == background
                                                          ? CloseBehavior::background
                                                      : clicked == quit ? CloseBehavior::quit
                                                                        : CloseBehavior::ask;
                         completion(choice, prompt->checkBox()->isChecked());
                     });
    // open returns at once; the choice arrives through the finished signal.
    prompt->open();
}

void AppDelegate::terminate() {
    QCoreApplication::quit();
}

// Hides the settings and account panels and cancels any fold animation, then collapses with force
// and allowBusy both true.
void AppDelegate::foldToBackground() {
    orderOutSettingsPanel();
    if (AccountPanel* panel = account_->panel()) panel->hide();
    if (autoCollapse_) autoCollapse_->cancelFoldAnimation();
    collapseWindow(true, true);
}

void AppDelegate::shortcutsDidChange() {
    refreshShortcutTooltips();
}

// Window tooltips come from the window controller; the quick panel's button gets the same
// screenshotToolTip text.
void AppDelegate::refreshShortcutTooltips() {
    windowController_->refreshShortcutTooltips();
    // The quick panel is built once and kept: its button follows too.
    if (quick_) {
        if (auto* panel = dynamic_cast<QuickTranslationPanel*>(quick_->panel())) {
            panel->quickScreenshotButton()->setToolTip(
                TranslationWindowController::screenshotToolTip(screenshotShortcut()));
        }
    }
}

}  // namespace pilo
