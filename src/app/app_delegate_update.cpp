// The updater's side of the application object: building it, and wiring what it shows.
#include "app/app_delegate.h"

#include "app/editor.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "codesign_public_key.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folded_handle.h"
#include "folding/folded_panel.h"
#include "platform/support_folder.h"
#include "preferences/settings_panel.h"
#include "update/native_updater_setup.h"
#include "update/update_indicator.h"
#include "update/update_session.h"

#include <QCoreApplication>
#include <QFile>

namespace pilo {

// The updater's view of the application: everything goes to the controller, except that its
// statuses also reach the settings panel the user checked from.
class AppUpdaterHost : public UpdaterHost {
  public:
    // Holds a reference, so the delegate must outlive this host; the delegate keeps it in
    // updaterHost_.
    explicit AppUpdaterHost(AppDelegate& app) : app_(app) {}
    void setUpdateState(UpdateState state, const std::optional<QString>& version) override {
        app_.setUpdateState(state, version);
    }
    // Statuses go through setUpdateStatus, which also copies them to the settings panel while it
    // is visible.
    void setStatus(const QString& text, bool error) override { app_.setUpdateStatus(text, error); }
    bool operationRunning() override { return app_.operationRunning(); }
    void saveUpdateSession() override { app_.saveUpdateSession(); }
    void removeUpdateSession() override { app_.removeUpdateSession(); }
    void showUpdateAlert(const QString& message, const QString& informativeText) override {
        app_.showUpdateAlert(message, informativeText);
    }
    void terminate() override { app_.terminate(); }

  private:
    AppDelegate& app_;
};

// A support folder from the environment takes precedence over supportFolderPath.
QString AppDelegate::updateSessionPath() const {
    return UpdateSession::path(environment_.supportFolder.value_or(supportFolderPath()));
}

// The host is built before the updater that references it; the updater restores its state, the
// saved text session comes back, and only then does the updater start.
void AppDelegate::startUpdater() {
    updaterHost_ = std::make_unique<AppUpdaterHost>(*this);
    updater_ = makeNativeUpdater(
        NativeUpdaterSetup{
            .bundle = bundle_,
            .supportFolder = environment_.supportFolder.value_or(supportFolderPath()),
            .arguments = arguments_,
            .bundleSigningKey = bundleSigningPublicKey().toByteArray(),
            .platform = platform_,
            .mainContext = this,
        },
        *updaterHost_);
    updater_->restore();
    restoreUpdateSession();
    updater_->start();
}

void AppDelegate::setUpdateStatus(const QString& text, bool error) {
    setStatus(text, error);
    if (settingsPanelVisible()) settingsPanel_->setUpdateMessage(text, error);
}

void AppDelegate::checkForUpdates(bool manual) {
    if (updater_) updater_->check(manual);
}

void AppDelegate::installDownloadedUpdate() {
    // Only the ready state does anything: it runs a manual check.
    if (updateState_ == UpdateState::ready) checkForUpdates(true);
}

// While installing, the flow gets the kUpdateInstalling blocker, the input becomes read-only and
// the translate button is disabled directly; any other state removes the blocker and lets
// updateButtons set the button from the flow's view.
void AppDelegate::setUpdateState(UpdateState state, const std::optional<QString>& version) {
    updateState_ = state;
    const bool installing = state == UpdateState::installing;
    if (installing) {
        flow_.blockers().add(blockerReasons::kUpdateInstalling);
    } else {
        flow_.blockers().remove(blockerReasons::kUpdateInstalling);
    }
    updateIndicator_->show(state, version);
    // The handle's badge follows the indicator, and only once the folded panel exists.
    if (foldedPanel_) foldedPanel_->handle()->setUpdateAvailable(updateIndicator_->available());
    if (window_) {
        window_->input->setReadOnly(installing);
        if (installing) {
            window_->zovizadudButton->setEnabled(false);
        } else {
            updateButtons();
        }
    }
    if (settingsPanel_) settingsPanel_->setUpdateState(state);
}

// The updater sees an operation running during a translation, a screenshot or a fold transition.
bool AppDelegate::operationRunning() {
    return busy() || screenshotInProgress() || (autoCollapse_ && autoCollapse_->isTransitioning());
}

void AppDelegate::saveUpdateSession() {
    // The live editor text is saved when the window exists, else the flow's source; the saved
    // output is rawOutput.
    UpdateSession{window_ ? window_->input->toPlainText() : flow_.source(), rawOutput()}.write(
        updateSessionPath());
}

void AppDelegate::removeUpdateSession() {
    QFile::remove(updateSessionPath());
}

void AppDelegate::showUpdateAlert(const QString& message, const QString& informativeText) {
    // The alert is parented to the settings panel while it is visible, otherwise to the main
    // window.
    pilo::showUpdateAlert(settingsPanelVisible() ? static_cast<QWidget*>(settingsPanel_.data())
                                                 : static_cast<QWidget*>(window_.data()),
                          message, informativeText);
}

// restoreAtLaunch decides from the arguments, session path, bundle path and version whether a
// session applies. textDidChange feeds the restored source to the flow before restoreOutput puts
// the output back, and updateButtons then redraws.
void AppDelegate::restoreUpdateSession() {
    const std::optional<UpdateSession> session = UpdateSession::restoreAtLaunch(
        arguments_, updateSessionPath(), bundle_.path(),
        bundle_.infoString(QStringLiteral("CFBundleShortVersionString")).value_or(QString()));
    if (!session || !window_) return;
    window_->input->setPlainText(session->source);
    textDidChange();
    flow_.restoreOutput(session->output);
    updateButtons();
}

}  // namespace pilo
