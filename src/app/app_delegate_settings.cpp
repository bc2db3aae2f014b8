// The settings menu and panel, and what closing the translation window does: forwards to the
// settings controller and the widgets it drives.
#include "app/app_delegate.h"

#include "account/account_panel.h"
#include "app/translation_window.h"
#include "folding/auto_collapse_controller.h"
#include "preferences/settings_texts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace pilo {

namespace {

// A window-modal dialog on the window: the macOS sheet.
bool hasSheet(const QWidget* window) {
    const auto dialogs = window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
    });
}

}  // namespace

void AppDelegate::capitalizationDidChange(CapitalizationStyle style) {
    flow_.setCapitalization(style);
    render();
}

void AppDelegate::autoFoldDidChange(bool /*on*/) {
    if (autoCollapse_) autoCollapse_->resetIdle();
}

bool AppDelegate::clearTranslationCache(std::function<void(Result<void>)> completion) {
    if (!gateway_) return false;
    gateway_->clearCache(std::move(completion));
    return true;
}

bool AppDelegate::closeIgnored() const {
    return updateInstalling() || screenshotInProgress() || (window_ && hasSheet(window_));
}

void AppDelegate::showClosePrompt(std::function<void(CloseBehavior, bool)> completion) {
    auto* prompt =
        new QMessageBox(QMessageBox::Question, QStringLiteral("墨舟"),
                        settings_texts::kClosePromptMessage, QMessageBox::NoButton, window_);
    prompt->setInformativeText(settings_texts::kClosePromptInformative);
    QPushButton* background =
        prompt->addButton(settings_texts::kClosePromptBackground, QMessageBox::AcceptRole);
    QPushButton* quit =
        prompt->addButton(settings_texts::kClosePromptQuit, QMessageBox::DestructiveRole);
    prompt->addButton(settings_texts::kClosePromptCancel, QMessageBox::RejectRole);
    prompt->setDefaultButton(background);
    prompt->setCheckBox(new QCheckBox(settings_texts::kClosePromptSuppression, prompt));
    prompt->setWindowModality(Qt::WindowModal);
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
    prompt->open();
}

void AppDelegate::terminate() {
    QCoreApplication::quit();
}

void AppDelegate::foldToBackground() {
    orderOutSettingsPanel();
    if (AccountPanel* panel = account_->panel()) panel->hide();
    if (autoCollapse_) autoCollapse_->cancelFoldAnimation();
    collapseWindow(true, true);
}

}  // namespace pilo
