/*
 * Decides at start-up whether the running bundle must be installed, and if so installs it and
 * hands the launch to the installed copy. prepareLaunch picks the destination and the legacy
 * copies, and does nothing unless the bundle is elsewhere, legacy copies exist or hidden leftovers
 * remain. Under "installation.lock" it clears leftovers. install then stages and verifies the
 * copy, quits other running copies, takes the instance lock, swaps the copy in, trashes legacy
 * copies and refreshes the menu entry. relaunch finally starts the installed copy and waits a
 * bounded time for the result.
 */
#include "install/pilo_installation.h"

#include "install/app_instance_lock.h"
#include "install/desktop_entry.h"
#include "install/install_texts.h"
#include "install/pilo_running_apps.h"
#include "install/staged_bundle.h"
#include "platform/alert_presenter.h"
#include "platform/bundle.h"
#include "platform/bundle_signature.h"
#include "platform/clock.h"
#include "platform/file_errors.h"
#include "platform/file_manager.h"
#include "platform/process_identity.h"
#include "platform/running_apps.h"
#include "platform/trash.h"
#include "platform/workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>

namespace pilo {

using namespace std::chrono_literals;

const QString PiloInstallation::appName = QStringLiteral("墨舟.app");
const QString PiloInstallation::errorDomain = QStringLiteral("PiloInstall");
const QString PiloInstallation::desktopEntryName = QStringLiteral("com.pilo.zovizadud.desktop");

namespace {

constexpr auto kQuitWait = 8s;
constexpr auto kQuitSlice = 100ms;
constexpr auto kRelaunchWait = 10s;
constexpr auto kRelaunchSlice = 50ms;

// An existing path is resolved fully through links. For a missing one only the parent is resolved
// and the name appended, and when the parent is missing too the path is just made absolute and
// cleaned. This lets a destination that does not exist yet still be compared with the current
// bundle.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return QDir::cleanPath(info.absoluteFilePath());
    return parent + QLatin1Char('/') + info.fileName();
}

// Where a killed installation may have left hidden stages and backups: next to the installed
// copy, and in the user's own folder where a first installation goes.
QStringList leftoverFolders(const InstallationEnvironment& environment,
                            const QString& destination) {
    QStringList folders = {QFileInfo(destination).absolutePath(),
                           PiloInstallation::userApplications(environment)};
    // When the destination is in the user's Applications folder, both entries can be the same
    // string, and the folder would otherwise be scanned twice.
    folders.removeDuplicates();
    return folders;
}

bool hasLeftovers(const QStringList& folders) {
    for (const QString& folder : folders) {
        if (!StagedBundle::leftovers(folder).isEmpty()) return true;
    }
    return false;
}

void waitForQuit(InstallationEnvironment& environment,
                 const std::vector<RunningApplication>& copies) {
    const Clock::TimePoint deadline = environment.clock.now() + kQuitWait;
    // Each pass finds the first copy still running, runs the main loop for 100 ms and starts the
    // walk again. It returns once every copy is terminated or 8 s have passed, and leaves it to
    // the caller to check which copies remain.
    for (bool walking = true; walking;) {
        walking = false;
        for (const RunningApplication& copy : copies) {
            if (environment.runningApps.isTerminated(copy)) continue;
            if (environment.clock.now() >= deadline) return;
            environment.clock.runMainLoop(kQuitSlice);
            walking = true;
            break;
        }
    }
}

void updateDesktopEntries(const InstallationEnvironment& environment, const QString& installed) {
    try {
        DesktopEntry::removeStale(environment.desktopEntries);
        DesktopEntry::write(environment.desktopEntries, PiloInstallation::desktopEntryName,
                            installed);
    } catch (const Error&) {
        // The menu entry is a convenience; the installation itself succeeded.
    }
}

// Everything from the permission check to the retirement of old copies; throws Error.
void install(InstallationEnvironment& environment, const QString& current,
             const QString& destination, const QStringList& legacy) {
    const QString parent = QFileInfo(destination).absolutePath();
    // Only an existing parent that cannot be written is refused with code 2; a missing parent
    // passes this check.
    if (environment.files.itemExists(parent) && !environment.files.isWritableFolder(parent)) {
        throw PiloInstallation::installError(2);
    }

    // A copy that cannot be installed must not cost the user the copy that works: it is staged
    // and checked before anyone is asked to quit.
    const QByteArray& key = environment.bundleSigningKey;
    StagedBundle staged(
        current, destination,
        [&key](const QString& stage) { PiloInstallation::validateStagedCopy(stage, key); },
        environment.files);

    // Other copies are only asked to terminate. Any copy still running after the wait aborts with
    // code 3 before the swap, so the working installation stays in place.
    const std::vector<RunningApplication> copies = PiloRunningApps::others(environment.runningApps);
    for (const RunningApplication& copy : copies) environment.runningApps.terminate(copy);
    waitForQuit(environment, copies);
    for (const RunningApplication& copy : copies) {
        if (!environment.runningApps.isTerminated(copy)) throw PiloInstallation::installError(3);
    }

    // The instance lock is held during the swap, so no copy taking part in the single-instance
    // claim runs meanwhile. It is released when install returns, before relaunch starts the
    // installed copy.
    AppInstanceLock instanceLock(environment.supportFolder);
    bool held = false;
    try {
        held = instanceLock.acquire();
    } catch (const Error&) {
    }
    // A busy lock and a failure to lock are treated alike: both end in the file-locking error for
    // the lock's path.
    if (!held) throw fileLockingError(instanceLock.path());

    // The swap comes after every check, so an earlier throw leaves the destination as it was, and
    // legacy copies go to the Trash only once the swap has succeeded.
    staged.swapIn(environment.trash);
    for (const QString& copy : legacy) environment.trash.moveToTrash(copy);
    updateDesktopEntries(environment, destination);
}

// Starts the installed copy and waits a while for the workspace to confirm it.
void relaunch(InstallationEnvironment& environment, const QString& destination) {
    // The completion callback may run after relaunch has stopped waiting. The outcome therefore
    // lives in a shared_ptr that the callback keeps alive, and the mutex guards it in case the
    // callback runs on another thread.
    struct Outcome {
        std::mutex mutex;
        bool done = false;
        std::optional<Error> error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The installed copy receives "--pilo-installer-pid" with this process's id ahead of the
    // forwarded arguments, which lets its legacyOthers leave this installer out.
    const OpenConfiguration configuration{true,
                                          QStringList{PiloRunningApps::installerPidArgument,
                                                      QString::number(currentProcessIdentifier())} +
                                              environment.forwardedArguments};
    environment.workspace.openApplication(destination, configuration,
                                          [outcome](const Result<RunningApplication>& result) {
                                              std::lock_guard lock(outcome->mutex);
                                              outcome->done = true;
                                              if (!result.ok()) outcome->error = result.error();
                                          });
    const auto finished = [&outcome] {
        std::lock_guard lock(outcome->mutex);
        return outcome->done;
    };
    const Clock::TimePoint deadline = environment.clock.now() + kRelaunchWait;
    // The main loop runs in 50 ms slices for at most 10 s. If the workspace has not answered by
    // then, no error is recorded and no alert is shown.
    while (!finished() && environment.clock.now() < deadline) {
        environment.clock.runMainLoop(kRelaunchSlice);
    }
    std::optional<Error> error;
    {
        std::lock_guard lock(outcome->mutex);
        error = outcome->error;
    }
    if (error) {
        environment.alerts.showAlert(install_texts::kRelaunchFailedMessage,
                                     error->localizedDescription());
    }
}

}  // namespace

// Any code other than 1 or 2 gives code 3.
Error PiloInstallation::installError(int code) {
    switch (code) {
        case 1:
            return Error(errorDomain, 1, install_texts::kDestinationOccupied);
        case 2:
            return Error(errorDomain, 2, install_texts::kDestinationNotWritable);
        default:
            return Error(errorDomain, 3, install_texts::kStillRunning);
    }
}

QString PiloInstallation::userApplications(const InstallationEnvironment& environment) {
    return environment.home + QStringLiteral("/Applications");
}

QString PiloInstallation::installedURL(const InstallationEnvironment& environment) {
    const QString system = environment.systemApplications + QLatin1Char('/') + appName;
    // The system folder is used only when it already holds a bundle with one of the known
    // identifiers. Otherwise the user's own folder is the destination, even when nothing is there
    // yet.
    if (isPiloApp(system)) return system;
    return userApplications(environment) + QLatin1Char('/') + appName;
}

bool PiloInstallation::isPiloApp(const QString& path) {
    const QString identifier = Bundle(path).bundleIdentifier();
    // An empty identifier is never accepted, whatever bundleIDs holds.
    return !identifier.isEmpty() && PiloRunningApps::bundleIDs.contains(identifier);
}

bool PiloInstallation::sameLocation(const QString& a, const QString& b) {
    return resolved(a) == resolved(b);
}

QStringList PiloInstallation::legacyCopies(const QString& excluding,
                                           const InstallationEnvironment& environment) {
    const QStringList locations = {
        environment.systemApplications + QLatin1Char('/') + appName,
        userApplications(environment) + QLatin1Char('/') + appName,
        environment.home + QStringLiteral("/Desktop/") + appName,
    };
    QStringList copies;
    for (const QString& location : locations) {
        // The destination is excluded by resolved location, so a link to it or a differently
        // spelled path to it is never trashed as a legacy copy.
        if (!sameLocation(location, excluding) && isPiloApp(location)) copies.append(location);
    }
    return copies;
}

void PiloInstallation::replace(const QString& from, const QString& at, const Validation& validate,
                               FileManager& files, Trash& trash) {
    StagedBundle staged(from, at, validate, files);
    staged.swapIn(trash);
}

void PiloInstallation::validateStagedCopy(const QString& stagedBundle, QByteArrayView signingKey) {
    if (!isPiloApp(stagedBundle)) throw corruptFileError(stagedBundle);
    // Checked here with the key built into this application: a program or key taken from the
    // copy itself would vouch for whatever replaced it.
    const std::string reason =
        bundle_signature::verify(QFile::encodeName(stagedBundle).toStdString(), signingKey);
    // Any non-empty reason from the signature check counts as failure; the caller sees only the
    // corrupt-file error, not the reason.
    if (!reason.empty()) throw corruptFileError(stagedBundle);
}

bool PiloInstallation::prepareLaunch(InstallationEnvironment& environment) {
    const QString current = environment.currentBundle;
    // Only a running ".app" bundle takes part; any other executable launches as it is.
    if (QFileInfo(current).suffix() != QLatin1String("app")) return true;
    const QString destination = installedURL(environment);
    const QStringList legacy = legacyCopies(destination, environment);
    // Example: running from a download folder while the system folder holds no copy gives the
    // user's Applications folder as destination, so installing is true. Running from that
    // destination with no legacy copies makes it false, and only leftovers can lead further.
    const bool installing = !sameLocation(current, destination) || !legacy.isEmpty();
    const QStringList folders = leftoverFolders(environment, destination);
    if (!installing && !hasLeftovers(folders)) return true;

    std::optional<AppInstanceLock> installationLock;
    try {
        installationLock.emplace(environment.supportFolder, QStringLiteral("installation.lock"));
        // A launch that is not installing never waits on this lock. This covers the copy that
        // relaunch starts while this process still holds it: its leftovers are left to the
        // installation at work and it goes on.
        if (!installationLock->acquire()) {
            // The hidden items belong to the installation at work; only an installer waits.
            if (!installing) return true;
            environment.alerts.showAlert(install_texts::kInstallerBusyMessage,
                                         install_texts::kInstallerBusyInformative);
            return false;
        }
    } catch (const Error&) {
        // The instance lock in the same folder reports it when the launch goes on.
        return !installing;
    }
    // A run killed half way left them; holding the lock, no installation is using them.
    for (const QString& folder : folders) StagedBundle::removeLeftovers(folder, environment.files);
    if (!installing) return true;

    try {
        install(environment, current, destination, legacy);
    } catch (const Error& error) {
        environment.alerts.showAlert(install_texts::kInstallFailedMessage,
                                     error.localizedDescription());
        return false;
    }
    // Success and a failed hand-over both return false. This process has placed the installed copy
    // and quits in its favour, and any relaunch error has already been shown.
    relaunch(environment, destination);
    return false;
}

}  // namespace pilo
