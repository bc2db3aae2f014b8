/*
 * Finds and stops this user's processes by reading /proc. runningApplications keeps a process only
 * when its executable is the main executable of a bundle with the wanted identifier and its
 * session bus address equals ours. Each entry records the start time from /proc/<pid>/stat, and
 * isTerminated and terminate compare against it, so a process that later reuses the pid is not
 * taken for the same one.
 */
#include "platform/linux/linux_running_apps.h"

#include "platform/bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pilo {

namespace {

// Caps how much of a process environment is read.
constexpr qint64 kMaxEnvironmentBytes = 1 << 20;

struct ProcessStatus {
    char state = '?';
    quint64 startTime = 0;
};

std::optional<ProcessStatus> readStatus(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = file.readAll();
    // The command name may itself hold spaces and parentheses: fields start after the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // For example, "42 (a) b) S 1 ..." is cut after the last ')': close + 2 skips the parenthesis
    // and the space, leaving "S", "1", and so on.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 3 (state) is fields[0]; field 22 (start time) is fields[19].
    if (fields.size() < 20 || fields[0].isEmpty()) return std::nullopt;
    bool ok = false;
    // The start time, in clock ticks since boot, tells apart two processes that have the same pid
    // at different times.
    ProcessStatus status{fields[0][0], fields[19].toULongLong(&ok)};
    if (!ok) return std::nullopt;
    return status;
}

std::optional<QByteArray> environmentValue(qint64 pid, const QByteArray& name) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : file.read(kMaxEnvironmentBytes).split('\0')) {
        if (entry.startsWith(prefix)) return entry.mid(prefix.size());
    }
    // A variable that is not set gives an empty array, unlike nullopt for an unreadable file;
    // qgetenv also gives an empty array for an unset variable, so both sides compare equal.
    return QByteArray();
}

bool ownedByCurrentUser(qint64 pid) {
    struct stat info {};
    return ::stat(QStringLiteral("/proc/%1").arg(pid).toLatin1().constData(), &info) == 0 &&
           info.st_uid == ::getuid();
}

}  // namespace

std::optional<RunningApplication> runningProcess(qint64 pid, std::optional<QString> bundlePath) {
    const auto status = readStatus(pid);
    // Zombie and dead processes count as not running.
    if (!status || status->state == 'Z' || status->state == 'X') return std::nullopt;
    return RunningApplication{pid, std::move(bundlePath), status->startTime};
}

std::vector<RunningApplication> LinuxRunningApps::runningApplications(
    const QString& bundleIdentifier) {
    std::vector<RunningApplication> found;
    const QByteArray ownBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Other users' processes are skipped before any of their files are read.
        if (!numeric || pid <= 0 || !ownedByCurrentUser(pid)) continue;
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (executable.isEmpty()) continue;
        const auto bundlePath = Bundle::bundlePathForExecutable(executable);
        if (!bundlePath) continue;
        const Bundle bundle(*bundlePath);
        if (bundle.bundleIdentifier() != bundleIdentifier ||
            QFileInfo(bundle.executablePath()).absoluteFilePath() != executable) {
            continue;
        }
        // A process whose environment cannot be read gives nullopt and so never matches.
        if (environmentValue(pid, "DBUS_SESSION_BUS_ADDRESS") != ownBus) continue;
        // Read after all the checks; a process that ended in the meantime drops out here.
        const auto status = readStatus(pid);
        if (!status) continue;
        found.push_back({pid, *bundlePath, status->startTime});
    }
    return found;
}

bool LinuxRunningApps::isTerminated(const RunningApplication& application) {
    const auto status = readStatus(application.processIdentifier);
    return !status || status->state == 'Z' || status->state == 'X' ||
           status->startTime != application.launchTime;
}

void LinuxRunningApps::terminate(const RunningApplication& application) {
    // Checking the start time first keeps SIGTERM away from a different process that now holds the
    // pid.
    if (isTerminated(application)) return;
    ::kill(static_cast<pid_t>(application.processIdentifier), SIGTERM);
}

bool LinuxRunningApps::runsProgramFrom(const QString& folder) {
    // Resolved so that it matches the resolved paths that /proc/<pid>/exe gives; the trailing
    // slash keeps /a/b from matching /a/bc.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (resolved.isEmpty()) return false;
    const QString prefix = resolved + QLatin1Char('/');
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric) continue;
        // Unreadable for other users' processes: those cannot run from our support folder.
        const QString program = QFile::symLinkTarget(processes.filePath(entry) + "/exe");
        if (program.startsWith(prefix)) return true;
    }
    return false;
}

}  // namespace pilo
