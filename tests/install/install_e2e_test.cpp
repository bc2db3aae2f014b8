// The development bundle installing itself and handing over to a running copy: real processes,
// a private session bus and a throw-away home.
#include "common/event_loop.h"
#include "platform/process_identity.h"
#include "support/private_session_bus.h"
#include "common/test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <vector>

namespace pilo {
namespace {

// The development bundle is only ever copied into a home and is never run in place.
const QString kBundle = pilo::test::bundleDir();
const QString kRelativeExecutable = QStringLiteral("/Contents/MacOS/zovizadud");

struct ProcessInfo {
    qint64 pid;
    QString executable;
    QStringList arguments;
};

// Processes whose executable lies under the folder.
std::vector<ProcessInfo> processesUnder(const QString& folder) {
    std::vector<ProcessInfo> found;
    // Only numeric /proc entries are processes. Entries such as self or sys are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        // When the exe link cannot be read, for example for another user's process, the target is
        // empty and fails the prefix test.
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        // The trailing '/' keeps a sibling folder sharing a name prefix, such as Applications2,
        // from matching.
        if (!executable.startsWith(folder + QLatin1Char('/'))) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QStringList arguments;
        if (cmdline.open(QIODevice::ReadOnly)) {
            // cmdline is NUL-separated and ends with a NUL.
            for (const QByteArray& part : cmdline.readAll().split('\0')) {
                arguments.append(QString::fromLocal8Bit(part));
            }
        }
        // The first element is argv[0], which is dropped, so only real arguments remain.
        if (!arguments.isEmpty()) arguments.removeFirst();
        // The trailing NUL leaves an empty last element, which is removed here.
        if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
        found.push_back({pid, executable, arguments});
    }
    return found;
}

// Whether the process holds a flock on the file, read from /proc/locks without touching it.
bool holdsLock(qint64 pid, const QString& path) {
    struct stat info {};
    // A missing file cannot be locked, so a failed stat answers false.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // A /proc/locks line such as "1: FLOCK ADVISORY WRITE 4242 08:01:131077 0 EOF" splits into
        // fields where [1] is the lock kind, [4] is the pid 4242, and [5] is device
        // major:minor:inode.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK") continue;
        const QList<QByteArray> device = fields[5].split(':');
        // Only the pid and the inode are compared. The device numbers are ignored.
        if (fields[4].toLongLong() == pid && device.size() == 3 &&
            device[2].toULongLong() == static_cast<qulonglong>(info.st_ino)) {
            return true;
        }
    }
    return false;
}

// Ends the process when the test lets go of it.
struct EndProcess {
    // The process is killed and then awaited for up to 10 s before the QProcess is deleted, so no
    // child outlives its handle.
    void operator()(QProcess* process) const {
        process->kill();
        process->waitForFinished(10000);
        delete process;
    }
};
using AppProcess = std::unique_ptr<QProcess, EndProcess>;

// A home folder for the application's processes; ends every process started from inside it.
class AppHome {
  public:
    explicit AppHome(const QString& busAddress) : busAddress_(busAddress) {
        // Copies started by a copy become this process's children once their parent quits, so
        // that ending them here leaves nothing behind.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // run stands in as XDG_RUNTIME_DIR, which the XDG base-directory specification requires to
        // be accessible only by its owner.
        QDir().mkpath(path() + QStringLiteral("/run"));
        QFile::setPermissions(path() + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Every process whose executable lies under this home is killed. Because this process is a
    // subreaper, those processes are its children and waitpid reaps them. The final wait covers
    // anything not yet gone, and it must finish before dir_ is destroyed and deletes the folder.
    ~AppHome() {
        for (const ProcessInfo& process : processesUnder(path())) {
            ::kill(static_cast<pid_t>(process.pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(process.pid), nullptr, 0);
        }
        test::waitUntil([this] { return processesUnder(path()).empty(); }, 10000);
    }
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;

    QString path() const { return dir_.path(); }
    // The folder is derived from the XDG_DATA_HOME that start sets, and it is where the
    // single-instance lock lives.
    QString supportFolder() const { return path() + QStringLiteral("/.local/share/PiloZovizadud"); }

    // A copy of the development bundle at the path inside this home.
    QString copyBundle(const QString& relative) const {
        const QString target = path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).path());
        // cp -a keeps modes and links, so the copied executables stay executable.
        EXPECT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), kBundle, target}),
                  0);
        return target;
    }

    // Starts the bundle's executable as a process of this home's user session.
    AppProcess start(const QString& bundle, const QString& logName) const {
        AppProcess process(new QProcess);
        // HOME, every XDG folder and the session bus point inside this home or at the private bus.
        // Installs, locks and signals therefore never reach the real user session.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path() + QStringLiteral("/run"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        // Without a display, the offscreen platform lets the GUI start headless.
        if (!environment.contains(QStringLiteral("DISPLAY"))) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(path());
        // Output goes to logName.out and logName.err in the home. log() reads back only the .err
        // file, for failure messages.
        process->setStandardOutputFile(path() + QLatin1Char('/') + logName +
                                       QStringLiteral(".out"));
        process->setStandardErrorFile(path() + QLatin1Char('/') + logName + QStringLiteral(".err"));
        process->start(bundle + kRelativeExecutable, QStringList());
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString log(const QString& logName) const {
        QFile file(path() + QLatin1Char('/') + logName + QStringLiteral(".err"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

  private:
    QTemporaryDir dir_;
    QString busAddress_;
};

// Watches the private bus for the activation signal.
class ActivationWatch {
  public:
    explicit ActivationWatch(const QString& busAddress) {
        monitor_.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--address"), busAddress,
             QStringLiteral("type='signal',interface='com.pilo.DistributedNotificationCenter'")});
        // The monitor reports its own connection first: from then on it sees every signal.
        monitor_.waitForReadyRead(10000);
    }
    ~ActivationWatch() {
        monitor_.kill();
        monitor_.waitForFinished(5000);
    }
    int count() {
        // readAllStandardOutput consumes what it returns, so output is accumulated across calls
        // and counts never go backwards.
        output_ += monitor_.readAllStandardOutput();
        // dbus-monitor prints each string argument on its own indented line. This counts
        // activate-existing signals whose next argument is the current user's identifier.
        return output_.count("string \"com.pilo.zovizadud.activate-existing\"\n   string \"" +
                             currentUserIdentifier().toUtf8() + "\"");
    }

  private:
    QProcess monitor_;
    QByteArray output_;
};

// Success needs a normal exit with code 0 within 60 s. A crash or a timeout counts as failure.
bool finishesCleanly(QProcess& process) {
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

TEST(InstallEndToEnd, AStartFromDownloadsInstallsAndALaterStartHandsOver) {
    test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    AppHome home(bus.address());
    // The run starts from a copy in Downloads, from which the bundle should install itself into
    // Applications.
    const QString downloaded = home.copyBundle(QStringLiteral("Downloads/墨舟.app"));
    const QString installed = home.path() + QStringLiteral("/Applications/墨舟.app");

    auto installer = home.start(downloaded, QStringLiteral("installer"));
    const qint64 installerPid = installer->processId();
    // The installer must exit 0 after handing over to the installed copy.
    ASSERT_TRUE(finishesCleanly(*installer)) << home.log(QStringLiteral("installer")).toStdString();

    // The installed copy runs, started with the installer's process id, and takes the lock.
    std::vector<ProcessInfo> running;
    // The test waits up to 30 s for exactly one process under Applications, and that process must
    // hold the single-instance lock.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            running = processesUnder(home.path() + QStringLiteral("/Applications"));
            return running.size() == 1 &&
                   holdsLock(running[0].pid,
                             home.supportFolder() + QStringLiteral("/single-instance.lock"));
        },
        30000));
    EXPECT_EQ(running[0].executable, installed + kRelativeExecutable);
    EXPECT_EQ(running[0].arguments,
              QStringList({QStringLiteral("--pilo-installer-pid"), QString::number(installerPid)}));
    // The installed copy's own signature tool must verify the installed bundle.
    EXPECT_EQ(QProcess::execute(installed + QStringLiteral("/Contents/MacOS/pilo-codesign"),
                                {QStringLiteral("--verify"), installed}),
              0);
    // Installing leaves the downloaded copy in place.
    EXPECT_TRUE(QFileInfo(downloaded).isDir());
    QFile entry(home.path() +
                QStringLiteral("/.local/share/applications/com.pilo.zovizadud.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        entry.readAll().contains("Exec=\"" + (installed + kRelativeExecutable).toUtf8() + "\""));

    // A second start of the installed copy asks the running one forward and quits.
    ActivationWatch watch(bus.address());
    auto second = home.start(installed, QStringLiteral("second"));
    const qint64 secondPid = second->processId();
    ASSERT_TRUE(finishesCleanly(*second)) << home.log(QStringLiteral("second")).toStdString();
    // Exactly one activation signal is expected for this user.
    EXPECT_TRUE(test::waitUntil([&] { return watch.count() == 1; }));
    running = processesUnder(home.path() + QStringLiteral("/Applications"));
    ASSERT_EQ(running.size(), 1u);
    // The one process left is not the second launch, so the first installed copy kept running.
    EXPECT_NE(running[0].pid, secondPid);
}

TEST(InstallEndToEnd, ARunningCopyWithoutTheSingleInstanceKeyMakesANewLaunchHandOver) {
    test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // The older copy keeps its own home, so it holds no lock the new launch would see.
    AppHome legacyHome(bus.address());
    const QString legacy = legacyHome.copyBundle(QStringLiteral("Applications/墨舟.app"));
    const QString plist = legacy + QStringLiteral("/Contents/Info.plist");
    QFile file(plist);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // Edits only the copied plist, so the development bundle keeps the key.
    const qsizetype key = text.indexOf("<key>PiloSingleInstanceVersion</key>");
    ASSERT_GE(key, 0);
    // The edit removes from the key through the closing tag, whose 10 characters are added. For
    // example, with the key at 100 and "</integer>" at 150, this removes 60 bytes, ending at byte
    // 159.
    text.remove(key, text.indexOf("</integer>", key) + 10 - key);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    auto older = legacyHome.start(legacy, QStringLiteral("legacy"));
    // The older copy counts as running only once it holds its own home's lock.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return holdsLock(older->processId(),
                             legacyHome.supportFolder() + QStringLiteral("/single-instance.lock"));
        },
        30000))
        << legacyHome.log(QStringLiteral("legacy")).toStdString();

    // The new launch lives in a separate home, so it cannot see the older copy's lock. It is still
    // expected to signal activation over the shared bus and quit.
    AppHome home(bus.address());
    const QString installed = home.copyBundle(QStringLiteral("Applications/墨舟.app"));
    ActivationWatch watch(bus.address());
    auto launch = home.start(installed, QStringLiteral("launch"));
    ASSERT_TRUE(finishesCleanly(*launch)) << home.log(QStringLiteral("launch")).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return watch.count() == 1; }));
    // The older copy must keep running after the handover.
    EXPECT_EQ(older->state(), QProcess::Running);
    // Nothing from the new home may still be running.
    EXPECT_TRUE(processesUnder(home.path()).empty());
}

}  // namespace
}  // namespace pilo
