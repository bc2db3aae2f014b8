/*
 * Checks that a staged update plan belongs to this process and the requested update, finds the
 * helper bundle beside the plan and verifies the staged bundle through the caller's verifyApp. It
 * then starts the helper detached and polls for up to ten seconds until the helper's ready marker
 * appears. A missing, unreadable or mismatched piece becomes GatewayError with kPlanStale. A
 * helper that cannot start, exits or stays silent becomes kHelperNotReady, and before that last
 * error it is sent SIGTERM.
 */
#include "update/apply_start.h"

#include "platform/bundle.h"
#include "platform/gateway_error.h"
#include "update/native_update_plan.h"
#include "update/native_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <thread>

namespace pilo {

namespace {

// canonicalFilePath returns empty for a path that does not exist, so such a path is compared in
// its cleaned form instead.
QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

}  // namespace

void startApplyMode(const QString& planPath, const QString& version, const QByteArray& envelope,
                    const QByteArray& key, const QString& currentBundle,
                    const std::function<void(const QString&, const QString&)>& verifyApp) {
    NativeUpdatePlan plan;
    try {
        plan = NativeUpdatePlan::read(planPath);
    } catch (const std::exception&) {
        throw GatewayError(updater_texts::kPlanStale);
    }
    // Every field must equal what the caller passed; comparing resolved paths lets a link to the
    // running bundle match its target.
    if (plan.parentPID != static_cast<qint32>(QCoreApplication::applicationPid()) ||
        plan.version != version || plan.envelope != envelope || plan.publicKey != key ||
        canonical(plan.destination) != canonical(currentBundle)) {
        throw GatewayError(updater_texts::kPlanStale);
    }
    const QString helper =
        QDir(QFileInfo(planPath).absolutePath()).filePath(QStringLiteral("update-helper.app"));
    QString executable;
    try {
        executable = Bundle(helper).executablePath();
    } catch (const std::exception&) {
        throw GatewayError(updater_texts::kPlanStale);
    }
    if (!QFileInfo(executable).isExecutable()) throw GatewayError(updater_texts::kPlanStale);
    verifyApp(plan.staged, version);

    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(executable);
    process.setArguments({QStringLiteral("--apply-update"), planPath});
    // The helper outlives this process: it is started detached and watched by its id.
    qint64 pid = 0;
    if (!process.startDetached(&pid)) throw GatewayError(updater_texts::kHelperNotReady);
    const QString marker = NativeUpdatePlan::readyMarkerPath(planPath);
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (QFileInfo::exists(marker)) return;
        // Signal 0 only probes whether the helper still exists; once it is gone the wait ends
        // early instead of running the full ten seconds.
        if (::kill(static_cast<pid_t>(pid), 0) != 0) break;
        std::this_thread::sleep_for(50ms);
    }
    // Checked once more after the loop, since the helper may write the marker just before exiting
    // or as the deadline passes.
    if (QFileInfo::exists(marker)) return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    throw GatewayError(updater_texts::kHelperNotReady);
}

}  // namespace pilo
