#include "platform/linux/linux_workspace.h"

#include "platform/bundle.h"
#include "platform/running_apps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace pilo {

namespace {

bool isRunning(RunningApps& runningApps, const Bundle& bundle) {
    const QString wanted = QFileInfo(bundle.path()).canonicalFilePath();
    for (const RunningApplication& app :
         runningApps.runningApplications(bundle.bundleIdentifier())) {
        if (app.bundlePath && QFileInfo(*app.bundlePath).canonicalFilePath() == wanted) return true;
    }
    return false;
}

}  // namespace

void LinuxWorkspace::openApplication(const QString& bundlePath,
                                     const OpenConfiguration& configuration,
                                     OpenCompletion completion) {
    const Bundle bundle(bundlePath);
    std::optional<Error> outcome;
    if (configuration.createsNewInstance || !isRunning(runningApps_, bundle)) {
        const QString executable = bundle.executablePath();
        if (executable.isEmpty() || !QFileInfo(executable).isExecutable() ||
            !QProcess::startDetached(executable, configuration.arguments, QDir::homePath())) {
            outcome = Error(
                QStringLiteral("PiloWorkspace"), 1,
                QStringLiteral("无法打开应用程序“%1”。").arg(QFileInfo(bundle.path()).fileName()));
        }
    }
    // Starting is synchronous here, so the answer is known at once.
    completion(outcome);
}

}  // namespace pilo
