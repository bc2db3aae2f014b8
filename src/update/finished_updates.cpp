#include "update/finished_updates.h"

#include "install/app_instance_lock.h"
#include "platform/error.h"
#include "update/native_update_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pilo::finished_updates {

namespace {

// A package's name ends with this; a download in progress adds ".download".
const QString kPackageSuffix = QStringLiteral(".squashfs");
const QString kDownloadSuffix = QStringLiteral(".download");

QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

}  // namespace

namespace {

// A folder whose staging never finished, or whose apply mode ended without the new version
// confirming its start: nothing will ever use it again. Asked under the folder's staging lock,
// so that no staging run starts filling it meanwhile.
bool abandoned(const QString& plan, const std::function<bool(qint32 pid)>& processExists) {
    // The apply mode took the plan, and no process runs from the folder any more.
    if (QFileInfo::exists(NativeUpdatePlan::readyMarkerPath(plan))) return true;
    // Staged and waiting to be installed by the process that staged it.
    try {
        return !processExists(NativeUpdatePlan::read(plan).parentPID);
    } catch (const Error&) {
        return true;  // no plan yet, and no staging run holds the folder: killed half way
    }
}

}  // namespace

void removeApplyFolders(const QString& updatesFolder, const QString& launchPlan,
                        const std::function<void(const QString& planPath)>& discard,
                        const std::function<bool(const QString& folder)>& processRunsFrom,
                        const std::function<bool(qint32 pid)>& processExists) {
    const QString launchFolder =
        launchPlan.isEmpty() ? QString() : canonical(QFileInfo(launchPlan).absolutePath());
    const QDir updates(updatesFolder);
    for (const QString& entry :
         updates.entryList({QStringLiteral("apply-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = updates.filePath(entry);
        const QString plan = folder + QStringLiteral("/plan.json");
        if (!launchFolder.isEmpty() && canonical(folder) == launchFolder) continue;
        if (processRunsFrom(folder)) continue;
        if (QFileInfo::exists(NativeUpdatePlan::startMarkerPath(plan))) {
            discard(plan);
            continue;
        }
        try {
            AppInstanceLock stagingLock(folder, NativeUpdatePlan::stagingLockName());
            if (!stagingLock.acquire()) continue;  // being staged right now
            if (abandoned(plan, processExists)) discard(plan);
        } catch (const Error&) {
            // Not ours to judge (a link, another user's): left alone.
        }
    }
}

void removePackages(const QString& updatesFolder, const QString& keep) {
    const QDir updates(updatesFolder);
    for (const QString& name :
         updates.entryList({QLatin1Char('*') + kPackageSuffix,
                            QLatin1Char('*') + kPackageSuffix + kDownloadSuffix},
                           QDir::Files | QDir::Hidden)) {
        if (!keep.isEmpty() && name == keep) continue;
        QFile::remove(updates.filePath(name));
    }
}

}  // namespace pilo::finished_updates
