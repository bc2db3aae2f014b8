// The apply mode: swaps the staged bundle in, starts it and rolls back unless it confirms.
#include "install/app_instance_lock.h"
#include "install/pilo_installation.h"
#include "install/staged_bundle.h"
#include "platform/alert_presenter.h"
#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/bundle_files.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file_manager.h"
#include "platform/gateway_error.h"
#include "platform/process_identity.h"
#include "platform/running_apps.h"
#include "platform/trash.h"
#include "platform/workspace.h"
#include "update/native_auto_update.h"
#include "update/rolled_back_updates.h"
#include "update/update_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace pilo {

using namespace std::chrono_literals;

namespace {

constexpr auto kParentWait = 45s;
constexpr auto kParentSlice = 100ms;
constexpr auto kLaunchWait = 10s;
constexpr auto kLaunchSlice = 50ms;
constexpr auto kConfirmWait = 30s;
constexpr auto kConfirmSlice = 100ms;
constexpr auto kTerminateWait = 5s;
constexpr auto kTerminateSlice = 100ms;
constexpr qint64 kMaxMarkerBytes = 64 << 10;

const QString kUpdatePrefix = QStringLiteral(".pilo-update-");
const QString kPreviousPrefix = QStringLiteral(".pilo-previous-");

void reach(const AutoUpdateEnvironment& environment, ApplyStep step) {
    if (environment.onStep) environment.onStep(step);
}

bool exists(const AutoUpdateEnvironment& environment, qint32 pid) {
    return environment.processExists ? environment.processExists(pid)
                                     : NativeAutoUpdate::processExists(pid);
}

// The plan decides what is moved where: only a plan the user wrote, that no one else may change,
// is read.
void checkPlanFile(const QString& planPath) {
    struct stat info {};
    if (::lstat(QFile::encodeName(planPath).constData(), &info) != 0) return;  // read reports it
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 022) != 0) {
        throw GatewayError(update_texts::kPlanInvalid);
    }
}

// The paths as staging makes them: both hidden bundles beside the installed one.
bool pathsAsStaged(const NativeUpdatePlan& plan) {
    const QFileInfo destination(plan.destination);
    const QFileInfo staged(plan.staged);
    const QFileInfo backup(plan.backup);
    const QString folder = QDir::cleanPath(destination.absolutePath());
    return plan.parentPID > 0 && destination.suffix() == QLatin1String("app") &&
           QDir::cleanPath(staged.absolutePath()) == folder &&
           QDir::cleanPath(backup.absolutePath()) == folder &&
           staged.fileName().startsWith(kUpdatePrefix) &&
           backup.fileName().startsWith(kPreviousPrefix) &&
           staged.fileName().size() > kUpdatePrefix.size() &&
           backup.fileName().size() > kPreviousPrefix.size();
}

bool startConfirmed(const QString& planPath, const NativeUpdatePlan& plan) {
    const auto bytes =
        bundle_files::readRegularFile(NativeUpdatePlan::startMarkerPath(planPath), kMaxMarkerBytes);
    if (!bytes) return false;
    try {
        const NativeUpdateStartMarker marker = NativeUpdateStartMarker::decode(*bytes);
        return marker.token == plan.token && marker.version == plan.version;
    } catch (const Error&) {
        return false;
    }
}

void removeQuietly(FileManager& files, const QString& path) {
    try {
        if (files.itemExists(path)) files.removeItem(path);
    } catch (const Error&) {
    }
}

bool terminated(const AutoUpdateEnvironment& environment, const RunningApplication& app) {
    return environment.runningApps.isTerminated(app);
}

// Step 15: the new version is asked to quit, the old one put back and started again. Any step
// that cannot be done safely leaves whatever is at the destination alone.
void rollBackAndRestart(const NativeUpdatePlan& plan, const QString& planPath,
                        const std::optional<RunningApplication>& launched,
                        const AutoUpdateEnvironment& environment) {
    if (launched) {
        environment.runningApps.terminate(*launched);
        const Clock::TimePoint deadline = environment.clock.now() + kTerminateWait;
        while (!terminated(environment, *launched) && environment.clock.now() < deadline) {
            environment.clock.runMainLoop(kTerminateSlice);
        }
        if (!terminated(environment, *launched)) return;
    }
    try {
        // Released before the old version starts, which takes it itself.
        AppInstanceLock instanceLock(environment.supportFolder);
        if (!instanceLock.acquire()) return;
        NativeAutoUpdate::rollback(plan.destination, plan.backup, environment);
    } catch (const Error&) {
        return;
    }
    reach(environment, ApplyStep::rolledBack);
    try {
        NativeAutoUpdate::launch(plan.destination, planPath, environment);
    } catch (const Error&) {
    }
}

}  // namespace

void NativeAutoUpdate::commit(const QString& staged, const QString& destination,
                              const QString& backup,
                              const std::function<void(const QString&)>& validate,
                              const AutoUpdateEnvironment& environment) {
    validate(staged);
    // One exchange where the file system has it: at every instant the destination holds a whole
    // bundle, old or new.
    replaceItem(environment.files, staged, destination, backup,
                [&environment] { reach(environment, ApplyStep::exchanged); });
}

RunningApplication NativeAutoUpdate::launch(const QString& bundle, const QString& planPath,
                                            const AutoUpdateEnvironment& environment) {
    struct Outcome {
        std::mutex mutex;
        std::optional<Result<RunningApplication>> result;
    };
    auto outcome = std::make_shared<Outcome>();
    const OpenConfiguration configuration{true, {QStringLiteral("--pilo-update-plan"), planPath}};
    environment.workspace.openApplication(bundle, configuration,
                                          [outcome](const Result<RunningApplication>& result) {
                                              std::lock_guard lock(outcome->mutex);
                                              outcome->result = result;
                                          });
    const auto arrived = [&outcome] {
        std::lock_guard lock(outcome->mutex);
        return outcome->result.has_value();
    };
    const Clock::TimePoint deadline = environment.clock.now() + kLaunchWait;
    while (!arrived() && environment.clock.now() < deadline) {
        environment.clock.runMainLoop(kLaunchSlice);
    }
    std::lock_guard lock(outcome->mutex);
    if (!outcome->result) throw GatewayError(update_texts::kCannotOpen);
    if (!outcome->result->ok()) throw outcome->result->error();
    return outcome->result->value();
}

void NativeAutoUpdate::rollback(const QString& destination, const QString& backup,
                                const AutoUpdateEnvironment& environment) {
    FileManager& files = environment.files;
    if (!files.itemExists(backup)) throw GatewayError(update_texts::kNoBackup);
    if (!files.itemExists(destination)) {
        files.moveItem(backup, destination);
        return;
    }
    const QString failed =
        QFileInfo(destination).absolutePath() + QStringLiteral("/.pilo-failed-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".app");
    // The old version comes back in one exchange; the backup's name then holds the failed one.
    try {
        files.exchangeItems(backup, destination);
    } catch (const Error& error) {
        if (!exchangeUnsupported(error)) throw;
        // Two renames on a file system without exchanges, under the installation lock.
        replaceByRenames(files, backup, destination, failed);
        reach(environment, ApplyStep::rollbackExchanged);
        try {
            files.syncFolder(QFileInfo(destination).absolutePath());
        } catch (const Error&) {
        }
        removeQuietly(files, failed);
        return;
    }
    reach(environment, ApplyStep::rollbackExchanged);
    try {
        // The old version's return reaches the disk before the failed one goes.
        files.syncFolder(QFileInfo(destination).absolutePath());
        files.moveItem(backup, failed);
        files.removeItem(failed);
    } catch (const Error&) {
        removeQuietly(files, failed);
        removeQuietly(files, backup);
    }
}

void NativeAutoUpdate::removeLeftovers(const QString& folder, const QString& keep,
                                       FileManager& files) {
    // A swap killed between its two renames: the old bundle goes back before its hidden copy
    // could be taken for a leftover.
    StagedBundle::restoreInterruptedSwap(folder + QLatin1Char('/') + appName, files);
    static const QRegularExpression pattern(QStringLiteral(
        "\\A\\.pilo-(update|previous|failed)-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
        "[0-9A-F]{12}\\.app\\z"));
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QString user = currentUserIdentifier();
    for (const QFileInfo& item : items) {
        // Another user's items in a shared folder are none of ours.
        if (!pattern.match(item.fileName()).hasMatch() || item.isSymLink() ||
            QString::number(item.ownerId()) != user ||
            QDir::cleanPath(item.absoluteFilePath()) == QDir::cleanPath(keep)) {
            continue;
        }
        removeQuietly(files, item.absoluteFilePath());
    }
}

qint32 NativeAutoUpdate::apply(const QString& planPath, const AutoUpdateEnvironment& environment) {
    std::optional<NativeUpdatePlan> plan;
    QString sha256;
    std::optional<Error> failure;
    // Held until the process ends: no installer and no second apply run meddles meanwhile.
    std::optional<AppInstanceLock> installationLock;
    try {
        checkPlanFile(planPath);
        plan = NativeUpdatePlan::read(planPath);
        const auto found = NativeRelease::verify(plan->envelope, plan->publicKey,
                                                 QStringLiteral("0.0.0"), plan->arch);
        if (!found || found->first.version != plan->version) {
            throw GatewayError(update_texts::kPlanInvalid);
        }
        sha256 = found->second.sha256;
        // Only this application is ever replaced, whatever else a plan may name.
        if (!pathsAsStaged(*plan) || !PiloInstallation::isPiloApp(plan->destination)) {
            throw GatewayError(update_texts::kPlanInvalid);
        }
        // Checked by path here and swapped in by path under the locks: only a folder no one
        // else can change keeps what was checked until the swap.
        if (!environment.files.isGuardedFolder(QFileInfo(plan->destination).absolutePath())) {
            throw GatewayError(update_texts::kLocationShared);
        }
        verifyApp(plan->staged, plan->version, environment.bundleSigningKey);
        reach(environment, ApplyStep::planChecked);

        writeFileAtomically(NativeUpdatePlan::readyMarkerPath(planPath), plan->token.toUtf8());
        reach(environment, ApplyStep::readyMarked);

        const Clock::TimePoint deadline = environment.clock.now() + kParentWait;
        while (exists(environment, plan->parentPID) && environment.clock.now() < deadline) {
            environment.clock.runMainLoop(kParentSlice);
        }
        if (exists(environment, plan->parentPID)) {
            throw GatewayError(update_texts::kParentStillRunning);
        }

        installationLock.emplace(environment.supportFolder, QStringLiteral("installation.lock"));
        if (!installationLock->acquire()) throw GatewayError(update_texts::kInstallationBusy);
        auto instanceLock = std::make_unique<AppInstanceLock>(environment.supportFolder);
        if (!instanceLock->acquire()) throw GatewayError(update_texts::kReopened);
        reach(environment, ApplyStep::locked);

        // What an earlier run killed on the way left beside the installed bundle.
        removeLeftovers(QFileInfo(plan->destination).absolutePath(), plan->staged,
                        environment.files);
        const QString version = plan->version;
        const QByteArray key = environment.bundleSigningKey;
        commit(
            plan->staged, plan->destination, plan->backup,
            [&version, &key](const QString& staged) { verifyApp(staged, version, key); },
            environment);
        reach(environment, ApplyStep::committed);
        instanceLock.reset();
    } catch (const Error& error) {
        failure = error;
    }

    // The old version, started again below, would stage and install the same package at once
    // and fail again the same way, at every start: every failed apply counts like a rollback,
    // and is written before that start.
    const auto rememberFailure = [&] {
        if (!plan || sha256.isEmpty()) return;
        try {
            RolledBackUpdates::remember(environment.supportFolder, plan->version, sha256);
        } catch (const Error&) {
        }
    };
    if (!failure) {
        std::optional<RunningApplication> launched;
        try {
            launched = launch(plan->destination, planPath, environment);
            reach(environment, ApplyStep::launched);
            failure = GatewayError(update_texts::kNewVersionFailed);
            const Clock::TimePoint deadline = environment.clock.now() + kConfirmWait;
            while (!terminated(environment, *launched) && environment.clock.now() < deadline) {
                if (startConfirmed(planPath, *plan)) {
                    failure.reset();
                    break;
                }
                environment.clock.runMainLoop(kConfirmSlice);
            }
            // A version that confirmed and was quit before the last look has still started.
            if (failure && startConfirmed(planPath, *plan)) failure.reset();
        } catch (const Error& error) {
            failure = error;
        }
        if (!failure) {
            reach(environment, ApplyStep::confirmed);
            try {
                environment.trash.moveToTrash(plan->backup);
            } catch (const Error&) {
            }
            return 0;
        }
        rememberFailure();
        rollBackAndRestart(*plan, planPath, launched, environment);
    } else if (plan && !exists(environment, plan->parentPID) &&
               QFileInfo(plan->destination).suffix() == QLatin1String("app") &&
               Bundle(plan->destination).bundleIdentifier() == bundleIdentifier) {
        rememberFailure();
        // The user gets the application back.
        try {
            launch(plan->destination, planPath, environment);
        } catch (const Error&) {
        }
    } else {
        rememberFailure();
    }

    // Only a hidden update copy beside the installed bundle is ours to remove.
    if (plan && pathsAsStaged(*plan)) removeQuietly(environment.files, plan->staged);
    // The alert may wait for the user for hours: installers and later applies go on meanwhile.
    installationLock.reset();
    environment.alerts.showAlert(update_texts::kApplyAlertMessage, failure->localizedDescription());
    return 1;
}

}  // namespace pilo
