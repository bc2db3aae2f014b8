// Staging: the stand-in tools, the check of a bundle, the staging run and its clean-up.
#include "install/app_instance_lock.h"
#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/bundle_signature.h"
#include "platform/error.h"
#include "platform/file_manager.h"
#include "platform/file_texts.h"
#include "platform/gateway_error.h"
#include "platform/process_identity.h"
#include "platform/tree_copy.h"
#include "update/native_auto_update.h"
#include "update/rolled_back_updates.h"
#include "update/update_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace pilo {

const QString NativeAutoUpdate::appName = QStringLiteral("墨舟.app");
const QString NativeAutoUpdate::bundleIdentifier = QStringLiteral("com.pilo.zovizadud");

namespace {

QString uuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString unsquashfsPath() {
    for (const QString& candidate :
         {QStringLiteral("/usr/bin/unsquashfs"), QStringLiteral("/usr/sbin/unsquashfs")}) {
        if (QFileInfo(candidate).isExecutable()) return candidate;
    }
    return QStringLiteral("/usr/bin/unsquashfs");
}

// A link whose target, read from the folder that holds it, climbs above the bundle or starts at
// the root could hand out any file of the system as part of the bundle.
bool linkLeavesBundle(const std::filesystem::path& bundle, const std::filesystem::path& link) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error || target.empty() || target.is_absolute()) return true;
    const std::filesystem::path inside =
        (link.parent_path().lexically_relative(bundle) / target).lexically_normal();
    return inside.empty() || *inside.begin() == "..";
}

std::string linkLeavingBundle(const std::filesystem::path& bundle) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(bundle, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink(error) && linkLeavesBundle(bundle, it->path())) {
            return it->path().string();
        }
    }
    return error ? error.message() : std::string();
}

// Between the steps of a staging run: the application is ending, so the run stops here.
void stopIfCancelled(const AutoUpdateEnvironment& environment) {
    if (environment.cancelled && environment.cancelled()) {
        throw GatewayError(update_texts::kToolFailed);
    }
}

void removeQuietly(FileManager& files, const QString& path) {
    try {
        if (files.itemExists(path)) files.removeItem(path);
    } catch (const Error&) {
    }
}

// Plans left by a staging run whose process ended before an apply mode took them.
void sweepStalePlans(const QString& updates, const QString& destination,
                     const AutoUpdateEnvironment& environment) {
    const auto exists =
        environment.processExists ? environment.processExists : NativeAutoUpdate::processExists;
    const QStringList entries =
        QDir(updates).entryList({QStringLiteral("apply-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString plan = updates + QLatin1Char('/') + entry + QStringLiteral("/plan.json");
        if (environment.files.itemExists(NativeUpdatePlan::readyMarkerPath(plan))) continue;
        try {
            const NativeUpdatePlan decoded = NativeUpdatePlan::read(plan);
            if (decoded.destination != destination || exists(decoded.parentPID)) continue;
        } catch (const Error&) {
            continue;
        }
        NativeAutoUpdate::discard(plan, environment.files);
    }
}

}  // namespace

bool NativeAutoUpdate::processExists(qint32 pid) {
    // 0 and negative ids name process groups, never the one process a plan means.
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

QString NativeAutoUpdate::updatesFolder(const QString& supportFolder) {
    return supportFolder + QStringLiteral("/updates");
}

QByteArray NativeAutoUpdate::run(const QString& tool, const QStringList& arguments) {
    return run(tool, arguments, {});
}

QByteArray NativeAutoUpdate::run(const QString& tool, const QStringList& arguments,
                                 const std::function<bool()>& cancelled) {
    constexpr int kCancelSliceMs = 50;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        throw Error(QStringLiteral("NSPOSIXErrorDomain"), ENOENT,
                    QStringLiteral("无法启动“%1”。").arg(tool));
    }
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        if (cancelled && cancelled()) {
            // The tool must not outlive the run that started it.
            process.kill();
            process.waitForFinished(-1);
            throw GatewayError(update_texts::kToolFailed);
        }
        process.waitForReadyRead(cancelled ? kCancelSliceMs : -1);
        output += process.readAllStandardOutput();
    }
    process.waitForFinished(-1);
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw GatewayError(update_texts::kToolFailed);
    }
    return output;
}

void NativeAutoUpdate::attach(const QString& image, const QString& mountFolder,
                              const std::function<bool()>& cancelled) {
    // Extracting needs neither FUSE nor root. Extended attributes are left out: the bundle's
    // signature does not cover them, and a user may not be allowed to set them.
    run(unsquashfsPath(),
        {QStringLiteral("-no-progress"), QStringLiteral("-quiet"), QStringLiteral("-no-xattrs"),
         QStringLiteral("-force"), QStringLiteral("-dest"), mountFolder, image},
        cancelled);
}

void NativeAutoUpdate::detach(const QString& mountFolder, FileManager& files) {
    try {
        files.removeItem(mountFolder);
    } catch (const Error&) {
        throw GatewayError(update_texts::kToolFailed);
    }
}

void NativeAutoUpdate::ditto(const QString& from, const QString& to) {
    try {
        copyTreePreserving(from, to);
    } catch (const Error&) {
        throw GatewayError(update_texts::kToolFailed);
    }
}

void NativeAutoUpdate::codesign(const QString& bundle, const QByteArray& signingKey) {
    const std::filesystem::path path(QFile::encodeName(bundle).toStdString());
    std::error_code error;
    // The bundle itself must be a folder, not a link to one elsewhere.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) ||
        !bundle_signature::verify(path, signingKey).empty() || !linkLeavingBundle(path).empty()) {
        throw GatewayError(update_texts::kToolFailed);
    }
}

void NativeAutoUpdate::verifyApp(const QString& bundle, const QString& version,
                                 const QByteArray& signingKey) {
    const Bundle app(bundle);
    if (app.bundleIdentifier() != bundleIdentifier ||
        app.infoString(QStringLiteral("CFBundleShortVersionString")) != version) {
        throw GatewayError(update_texts::kAppMismatch);
    }
    codesign(bundle, signingKey);
}

QString NativeAutoUpdate::stage(const QString& image, const NativeRelease::File& file,
                                const QString& version, const QByteArray& envelope,
                                const QByteArray& publicKey, const QString& arch,
                                UpdateOrigin origin, const AutoUpdateEnvironment& environment) {
    FileManager& files = environment.files;
    const QString destination = QFileInfo(environment.currentBundle).canonicalFilePath();
    const QString parent = QFileInfo(destination).absolutePath();
    if (destination.isEmpty() || QFileInfo(destination).suffix() != QLatin1String("app") ||
        !files.isWritableFolder(parent)) {
        throw GatewayError(update_texts::kLocationNotWritable);
    }
    // The staged bundle is checked by path and later swapped in by path: no one else may be able
    // to replace it in between.
    if (!files.isGuardedFolder(parent)) throw GatewayError(update_texts::kLocationShared);
    if (!validFile(image, file)) throw GatewayError(update_texts::kPackageCorrupt);
    // Installed once and rolled back: staged again only on the user's word.
    if (origin == UpdateOrigin::automatic) {
        if (RolledBackUpdates::contains(environment.supportFolder, version, file.sha256)) {
            throw GatewayError(update_texts::kRolledBackBefore);
        }
    } else {
        RolledBackUpdates::forget(environment.supportFolder, version, file.sha256);
    }

    const QString updates = updatesFolder(environment.supportFolder);
    const QString applyFolder = updates + QStringLiteral("/apply-") + uuidText();
    makeFolder(applyFolder);
    // Held until the plan names this process: till then only the lock tells the launch clean-up
    // that the folder is being filled, not abandoned by a run that was killed.
    std::optional<AppInstanceLock> stagingLock;
    try {
        stagingLock.emplace(applyFolder, NativeUpdatePlan::stagingLockName());
        if (!stagingLock->acquire()) throw GatewayError(update_texts::kToolFailed);
    } catch (...) {
        removeQuietly(files, applyFolder);
        throw;
    }
    sweepStalePlans(updates, destination, environment);

    const QString mount = applyFolder + QStringLiteral("/mount");
    const QString staged =
        parent + QStringLiteral("/.pilo-update-") + uuidText() + QStringLiteral(".app");
    bool attached = false;
    try {
        if (::mkdir(QFile::encodeName(mount).constData(), 0700) != 0) {
            throw fileError(file_texts::kCannotCreateFolder, mount, errno);
        }
        const QString backup =
            parent + QStringLiteral("/.pilo-previous-") + uuidText() + QStringLiteral(".app");
        attached = true;
        stopIfCancelled(environment);
        attach(image, mount, environment.cancelled);
        stopIfCancelled(environment);
        const QString imageApp = mount + QLatin1Char('/') + appName;
        verifyApp(imageApp, version, environment.bundleSigningKey);
        stopIfCancelled(environment);
        ditto(imageApp, staged);
        stopIfCancelled(environment);
        verifyApp(staged, version, environment.bundleSigningKey);
        stopIfCancelled(environment);
        const QString helper = applyFolder + QStringLiteral("/update-helper.app");
        ditto(destination, helper);
        stopIfCancelled(environment);
        codesign(helper, environment.bundleSigningKey);
        stopIfCancelled(environment);
        const QString executable = Bundle(helper).executablePath();
        if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) {
            throw GatewayError(update_texts::kHelperMissing);
        }
        const NativeUpdatePlan plan{static_cast<qint32>(currentProcessIdentifier()),
                                    version,
                                    arch,
                                    destination,
                                    staged,
                                    backup,
                                    envelope,
                                    publicKey,
                                    uuidText()};
        const QString planPath = applyFolder + QStringLiteral("/plan.json");
        plan.write(planPath);
        try {
            detach(mount, files);
        } catch (const Error&) {
        }
        return planPath;
    } catch (...) {
        if (attached) {
            try {
                detach(mount, files);
            } catch (const Error&) {
            }
        }
        removeQuietly(files, staged);
        removeQuietly(files, applyFolder);
        throw;
    }
}

void NativeAutoUpdate::discard(const QString& planPath, FileManager& files) {
    try {
        const NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
        // A plan names only a hidden update copy; anything else it names is not ours to remove.
        if (QFileInfo(plan.staged).fileName().startsWith(QLatin1String(".pilo-update-"))) {
            removeQuietly(files, plan.staged);
        }
    } catch (const Error&) {
    }
    removeQuietly(files, QFileInfo(planPath).absolutePath());
}

}  // namespace pilo
