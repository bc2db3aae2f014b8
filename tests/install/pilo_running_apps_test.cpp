// Finding the other copies: the rules on a fake list, the Linux listing on real processes.
#include "install/pilo_running_apps.h"
#include "bundle_maker.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_install_services.h"
#include "install/app_instance_lock.h"
#include "install/install_texts.h"
#include "install/single_instance_claim.h"
#include "platform/linux/linux_running_apps.h"
#include "platform/process_identity.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Collects the process identifiers in the order given, so the expectations below check order as
// well as membership.
std::vector<qint64> pids(const std::vector<RunningApplication>& apps) {
    std::vector<qint64> result;
    for (const RunningApplication& app : apps) result.push_back(app.processIdentifier);
    return result;
}

// Builds two bundles in a temporary folder: `current` with a marker, and `legacy` made with
// `singleInstanceKey` off, which the tests below treat as the legacy copy. The fakes record what
// the code under test lists, posts, opens and shows.
class RunningCopies : public ::testing::Test {
  protected:
    RunningCopies() {
        test::makeBundle(current, {.marker = "current"});
        test::makeBundle(legacy, {.singleInstanceKey = false});
    }
    QTemporaryDir dir;
    // These initialisers read `dir.path()`, so `dir` must stay declared above them: members are
    // constructed in declaration order.
    QString current = dir.path() + QStringLiteral("/current/墨舟.app");
    QString legacy = dir.path() + QStringLiteral("/legacy/墨舟.app");
    test::FakeRunningApps apps;
    test::FakeWorkspace workspace;
    test::FakeNotifications notifications;
    test::FakeAlerts alerts;
};

// Of the five entries, only 20 and 30 are expected. This process is left out, 25 is terminated,
// and 40 has another identifier. The result is sorted by identifier, not by the order the entries
// were added. Both the plain and the `.desktop` identifier count.
TEST_F(RunningCopies, OthersAreTheLiveCopiesByIdentifierOrderWithoutThisProcess) {
    apps.add(30, current, QStringLiteral("com.pilo.zovizadud.desktop"));
    apps.add(currentProcessIdentifier(), current, QStringLiteral("com.pilo.zovizadud"));
    apps.add(20, current, QStringLiteral("com.pilo.zovizadud"));
    apps.add(25, current, QStringLiteral("com.pilo.zovizadud"));
    // Marks the entry just added, process 25, as terminated.
    apps.copies.back().terminated = true;
    apps.add(40, current, QStringLiteral("com.other"));
    EXPECT_EQ(pids(PiloRunningApps::others(apps)), (std::vector<qint64>{20, 30}));
}

// Copy 10 runs from the keyed bundle and is never legacy. 11 runs from the bundle without the key,
// 12 has no bundle path, and 13's bundle does not exist. Each case excludes only the process named
// by a well-formed `--pilo-installer-pid` value. A leading `+` is accepted. With two flags the
// first one counts: 11 is dropped and 12 kept. A suffix, an empty value or a leading space
// excludes nothing. So does a flag with no value after it. 4294967308 is 2^32 + 12: it is rejected
// rather than wrapped to 12.
TEST_F(RunningCopies, LegacyCopiesLackTheKeyAndNeverIncludeTheNamedInstaller) {
    apps.add(10, current, QStringLiteral("com.pilo.zovizadud"));
    apps.add(11, legacy, QStringLiteral("com.pilo.zovizadud"));
    apps.add(12, std::nullopt, QStringLiteral("com.pilo.zovizadud"));
    apps.add(13, dir.path() + QStringLiteral("/gone.app"),
             QStringLiteral("com.pilo.zovizadud.desktop"));
    struct Case {
        QStringList arguments;
        std::vector<qint64> legacy;
    };
    const Case cases[] = {
        {{}, {11, 12, 13}},
        {{QStringLiteral("--pilo-installer-pid"), QStringLiteral("12")}, {11, 13}},
        {{QStringLiteral("--pilo-installer-pid"), QStringLiteral("+13")}, {11, 12}},
        {{QStringLiteral("x"), QStringLiteral("--pilo-installer-pid"), QStringLiteral("11"),
          QStringLiteral("--pilo-installer-pid"), QStringLiteral("12")},
         {12, 13}},
        {{QStringLiteral("--pilo-installer-pid"), QStringLiteral("12x")}, {11, 12, 13}},
        {{QStringLiteral("--pilo-installer-pid"), QStringLiteral("")}, {11, 12, 13}},
        {{QStringLiteral("--pilo-installer-pid"), QStringLiteral(" 12")}, {11, 12, 13}},
        {{QStringLiteral("--pilo-installer-pid"), QStringLiteral("4294967308")}, {11, 12, 13}},
        {{QStringLiteral("12"), QStringLiteral("--pilo-installer-pid")}, {11, 12, 13}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's arguments.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(pids(PiloRunningApps::legacyOthers(apps, c.arguments)), c.legacy);
    }
    // The lowest 32-bit value still parses. It is written as `-2147483647 - 1` because the literal
    // 2147483648 does not fit in an `int`.
    EXPECT_EQ(PiloRunningApps::installerProcessIdentifier(
                  {QStringLiteral("--pilo-installer-pid"), QStringLiteral("-2147483648")}),
              std::optional<qint32>(-2147483647 - 1));
}

// The first call runs with no copies listed. It still posts the notification, but activates and
// opens nothing. The second call activates only copy 7, the lower identifier. It opens that copy's
// legacy bundle without asking for a new instance.
TEST_F(RunningCopies, ActivatingNotifiesThisUserAndOpensTheFirstOtherCopy) {
    PiloRunningApps::activateExisting(apps, notifications, workspace);
    apps.add(7, legacy, QStringLiteral("com.pilo.zovizadud"));
    apps.add(8, current, QStringLiteral("com.pilo.zovizadud"));
    PiloRunningApps::activateExisting(apps, notifications, workspace);

    const auto post = std::make_pair(QStringLiteral("com.pilo.zovizadud.activate-existing"),
                                     currentUserIdentifier());
    // One post per call, each addressed to the current user.
    EXPECT_EQ(notifications.posts, (std::vector{post, post}));
    EXPECT_EQ(apps.activations, (std::vector<qint64>{7}));
    ASSERT_EQ(workspace.opens.size(), 1u);
    EXPECT_EQ(workspace.opens[0].bundlePath, legacy);
    EXPECT_FALSE(workspace.opens[0].configuration.createsNewInstance);
}

// `claim()` passes `lock` as the slot the claim fills when this copy keeps the single-instance
// lock.
class InstanceClaim : public RunningCopies {
  protected:
    bool claim() {
        return claimSingleInstance(support, arguments, {apps, workspace, notifications, alerts},
                                   lock, nullptr, [] {});
    }
    QString support = dir.path() + QStringLiteral("/support");
    QStringList arguments;
    std::shared_ptr<AppInstanceLock> lock;
};

// The observer hook tries the lock from this process. Succeeding there shows the lock was still
// free when listening began, so listening starts before the lock is taken.
TEST_F(InstanceClaim, TheOnlyCopyKeepsTheLockAndListensForLaterLaunches) {
    apps.add(9, current, QStringLiteral("com.pilo.zovizadud"));
    // A later launch posts as soon as it finds the lock held: by then this copy must listen.
    std::optional<bool> lockFreeWhenListening;
    notifications.onAddObserver = [&] {
        AppInstanceLock probe(support);
        lockFreeWhenListening = probe.acquire();
    };
    ASSERT_TRUE(claim());
    EXPECT_EQ(lockFreeWhenListening, std::optional<bool>(true));
    EXPECT_EQ(notifications.liveObservers(), 1);
    // After a successful claim the lock is held, so a second `AppInstanceLock` on the same folder
    // cannot acquire it.
    ASSERT_TRUE(lock);
    AppInstanceLock other(support);
    EXPECT_FALSE(other.acquire());
    EXPECT_TRUE(notifications.posts.empty());
    EXPECT_EQ(notifications.observers,
              (std::vector{
                  std::make_pair(PiloRunningApps::activateNotification, currentUserIdentifier())}));
}

// The first claim fails because `running` holds the lock. It hands over to copy 9 by posting and
// opening its bundle. Once `running` goes out of scope the lock is free. The second claim still
// fails, because legacy copy 5 is listed. Neither hand-over leaves an observer or shows an alert.
TEST_F(InstanceClaim, ALockHeldElsewhereOrALegacyCopyHandsOver) {
    apps.add(9, current, QStringLiteral("com.pilo.zovizadud"));
    {
        AppInstanceLock running(support);
        ASSERT_TRUE(running.acquire());
        EXPECT_FALSE(claim());
    }
    apps.add(5, legacy, QStringLiteral("com.pilo.zovizadud.desktop"));
    EXPECT_FALSE(claim());
    EXPECT_EQ(notifications.posts.size(), 2u);
    ASSERT_EQ(workspace.opens.size(), 2u);
    EXPECT_EQ(workspace.opens[0].bundlePath, current);
    EXPECT_EQ(notifications.liveObservers(), 0) << "a copy that hands over still listens";
    EXPECT_TRUE(alerts.shown.empty());

    // The installer that started this copy is not an older copy.
    arguments = {QStringLiteral("--pilo-installer-pid"), QStringLiteral("5")};
    // Clears whatever lock an earlier claim stored before claiming again.
    lock.reset();
    // With 5 named as the installer, no legacy copy remains and this launch keeps the lock.
    EXPECT_TRUE(claim());
}

// Running copies are those of this desktop session (its session bus); the lock is the user's. A
// launch that finds the lock held by a copy of another session, which it can neither see nor
// bring forward, says so instead of quitting without a word.
TEST_F(InstanceClaim, ALockHeldFromAnotherSessionIsExplained) {
    // This lock stands for a copy that the fake list does not show.
    AppInstanceLock running(support);
    ASSERT_TRUE(running.acquire());
    apps.add(9, current, QStringLiteral("com.pilo.zovizadud"));
    EXPECT_FALSE(claim());
    EXPECT_TRUE(alerts.shown.empty()) << "a copy of this session is brought forward instead";
    // With no copies listed, the held lock can only belong to an unseen copy. That case gets the
    // running-elsewhere alert and no further open.
    apps.copies.clear();
    EXPECT_FALSE(claim());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].first, install_texts::kRunningElsewhereMessage);
    EXPECT_EQ(alerts.shown[0].second, install_texts::kRunningElsewhereInformative);
    // The single open is the one from the first claim, which handed over to copy 9.
    EXPECT_EQ(workspace.opens.size(), 1u);
    EXPECT_EQ(notifications.liveObservers(), 0);
}

TEST_F(InstanceClaim, AnUnusableLockAlertsAndQuits) {
    // A file sits where the support folder is expected, so the lock cannot be used at all.
    test::writeTestFile(support, "a file where the folder should be");
    EXPECT_FALSE(claim());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].first, QStringLiteral("无法确认墨舟是否已运行"));
    EXPECT_TRUE(alerts.shown[0].second.startsWith(
        QStringLiteral("为避免同时运行多个墨舟，本次启动已取消。\n")));
    // The informative text is longer than `kInstanceUnknownInformative`, so more follows the fixed
    // text.
    EXPECT_GT(alerts.shown[0].second.size(), install_texts::kInstanceUnknownInformative.size());
    EXPECT_TRUE(notifications.posts.empty());
    EXPECT_EQ(notifications.liveObservers(), 0);
}

// A process started from a bundle: its executable is a copy of cat, waiting on its input.
class BundledProcess {
  public:
    // Builds a bundle with the given identifier and puts a copy of `/bin/cat` there as its
    // executable. It runs that copy with the session bus address replaced by `busAddress`. `cat`
    // waits on its input, so the process stays alive until the destructor closes that input.
    BundledProcess(const QString& bundle, const QString& identifier, const QString& executableName,
                   const QByteArray& busAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
        test::makeBundle(bundle, {.identifier = identifier});
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/") + executableName;
        // `QFile::copy` does not overwrite an existing file, so any executable the bundle maker
        // left is removed first.
        QFile::remove(executable);
        QFile::copy(QStringLiteral("/bin/cat"), executable);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QString::fromUtf8(busAddress));
        process.setProcessEnvironment(environment);
        process.start(executable, QStringList());
        process.waitForStarted(10000);
    }
    ~BundledProcess() {
        // Closing the write channel gives `cat` end of input, so it exits and the wait can finish.
        process.closeWriteChannel();
        process.waitForFinished(10000);
    }
    QProcess process;
};

// Of four processes, only `app` is expected in the list. `tool` has the right identifier but
// another executable name. `other` has another identifier. `otherSession` differs only in its
// session bus address. Terminating the listed copy must end it and empty the list.
TEST(LinuxRunningApps, ListsMainExecutablesOfMatchingBundlesInThisSession) {
    QTemporaryDir dir;
    const QString found = dir.path() + QStringLiteral("/found/墨舟.app");
    BundledProcess app(found, QStringLiteral("com.pilo.zovizadud.desktop"),
                       QStringLiteral("zovizadud"));
    BundledProcess tool(dir.path() + QStringLiteral("/tool/墨舟.app"),
                        QStringLiteral("com.pilo.zovizadud.desktop"),
                        QStringLiteral("pilo-codesign"));
    BundledProcess other(dir.path() + QStringLiteral("/other/墨舟.app"),
                         QStringLiteral("com.other"), QStringLiteral("zovizadud"));
    BundledProcess otherSession(dir.path() + QStringLiteral("/session/墨舟.app"),
                                QStringLiteral("com.pilo.zovizadud.desktop"),
                                QStringLiteral("zovizadud"), "unix:path=/nonexistent/other-bus");

    pilo::LinuxRunningApps apps;
    const auto listed = apps.runningApplications(QStringLiteral("com.pilo.zovizadud.desktop"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].processIdentifier, app.process.processId());
    // The listed path is canonical, so it is compared with the canonical form of `found`.
    EXPECT_EQ(listed[0].bundlePath, QFileInfo(found).canonicalFilePath());
    EXPECT_FALSE(apps.isTerminated(listed[0]));

    apps.terminate(listed[0]);
    ASSERT_TRUE(app.process.waitForFinished(10000));
    EXPECT_TRUE(apps.isTerminated(listed[0]));
    EXPECT_TRUE(apps.runningApplications(QStringLiteral("com.pilo.zovizadud.desktop")).empty());
}

}  // namespace
}  // namespace pilo
