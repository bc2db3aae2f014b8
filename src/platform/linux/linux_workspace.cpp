/*
 * Opens an application bundle and answers through the completion callback before returning, either
 * with a running process or with an error. Unless a new instance is wanted, a process already
 * running from the same bundle is reused; otherwise the bundle's executable starts detached with
 * the home folder as its working folder.
 */
#include "platform/linux/linux_workspace.h"

#include "platform/bundle.h"
#include "platform/linux/linux_running_apps.h"
#include "platform/running_apps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace pilo {

namespace {

std::optional<RunningApplication> runningCopy(RunningApps& runningApps, const Bundle& bundle) {
    // Canonical paths let differently spelled or symlinked paths to one bundle match.
    const QString wanted = QFileInfo(bundle.path()).canonicalFilePath();
    for (const RunningApplication& app :
         runningApps.runningApplications(bundle.bundleIdentifier())) {
        // Apps that report no bundle path are skipped.
        if (app.bundlePath && QFileInfo(*app.bundlePath).canonicalFilePath() == wanted) return app;
    }
    return std::nullopt;
}

}  // namespace

void LinuxWorkspace::openApplication(const QString& bundlePath,
                                     const OpenConfiguration& configuration,
                                     OpenCompletion completion) {
    const Bundle bundle(bundlePath);
    if (!configuration.createsNewInstance) {
        if (auto running = runningCopy(runningApps_, bundle)) {
            completion(*running);
            return;
        }
    }
    const QString executable = bundle.executablePath();
    qint64 pid = 0;
    // An empty or non-executable path is refused before any process starts, which leads to the
    // error answer below.
    if (!executable.isEmpty() && QFileInfo(executable).isExecutable() &&
        QProcess::startDetached(executable, configuration.arguments, QDir::homePath(), &pid)) {
        // A process that ended at once is still answered: its caller sees it terminated.
        completion(
            runningProcess(pid, bundle.path()).value_or(RunningApplication{pid, bundle.path(), 0}));
        return;
    }
    // Starting is synchronous here, so the answer is known at once.
    completion(
        Error(QStringLiteral("PiloWorkspace"), 1,
              QStringLiteral("无法打开应用程序“%1”。").arg(QFileInfo(bundle.path()).fileName())));
}

}  // namespace pilo
