// The controller's single-instance and installation members.
#include "app/app_delegate.h"
#include "install/app_instance_lock.h"
#include "install/pilo_installation.h"
#include "install/single_instance_claim.h"
#include "platform/alert_presenter.h"
#include "platform/clock.h"
#include "platform/distributed_notifications.h"
#include "platform/file_manager.h"
#include "platform/running_apps.h"
#include "platform/support_folder.h"
#include "platform/trash.h"
#include "platform/workspace.h"

#include <QDir>

namespace pilo {

// Builds the Linux services as locals and lets PiloInstallation::prepareLaunch use them. Then it
// claims the single instance. Either step returning false makes this return false.
bool AppDelegate::prepareInstallationAndInstance() {
    LinuxFileManager files;
    LinuxTrash trash;
    LinuxRunningApps runningApps;
    LinuxWorkspace workspace(runningApps);
    WidgetAlertPresenter alerts;
    SystemClock clock;
    DBusDistributedNotifications notifications;
    // The environment's support folder wins over the default path; the same folder is used for the
    // instance claim.
    const QString supportFolder = environment_.supportFolder.value_or(supportFolderPath());

    InstallationEnvironment installation{
        .systemApplications = QStringLiteral("/Applications"),
        .home = QDir::homePath(),
        .supportFolder = supportFolder,
        .currentBundle = bundle().path(),
        .desktopEntries = userDataFolderPath() + QStringLiteral("/applications"),
        .files = files,
        .trash = trash,
        .runningApps = runningApps,
        .workspace = workspace,
        .alerts = alerts,
        .clock = clock,
    };
    if (!PiloInstallation::prepareLaunch(installation)) return false;

    // Held as a QPointer, so an activation that arrives after the delegate is destroyed does
    // nothing.
    QPointer<AppDelegate> self(this);
    return claimSingleInstance(supportFolder, arguments_,
                               {runningApps, workspace, notifications, alerts}, instanceLock, this,
                               [self] {
                                   if (self) self->activateFromDuplicate();
                               });
}

// Without a window yet, the request is only remembered; replayDuplicateActivation carries it out
// once hasWindow holds.
void AppDelegate::activateFromDuplicate() {
    if (!hasWindow()) {
        pendingDuplicateActivation = true;
        return;
    }
    pendingDuplicateActivation = false;
    // There is no application-wide hidden state here: the reopen rule shows, raises and
    // activates the window.
    applyReopenRule();
}

void AppDelegate::replayDuplicateActivation() {
    // Does nothing unless a duplicate arrived before the window existed.
    if (pendingDuplicateActivation) activateFromDuplicate();
}

}  // namespace pilo
