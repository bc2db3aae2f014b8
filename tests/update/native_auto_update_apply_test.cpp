// The apply mode on real bundles in a temporary folder; the new version, the parent and time
// are played by fakes.
#include "install/app_instance_lock.h"
#include "platform/atomic_file.h"
#include "platform/gateway_error.h"
#include "update/rolled_back_updates.h"
#include "update/update_test_support.h"
#include "update/update_texts.h"

#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pilo {
namespace {

using namespace std::chrono_literals;
using test::UpdateWorld;

// What the started new version does.
enum class NewVersion { confirms, exitsAtOnce, neverConfirms, confirmsWrongToken };

// The plan's parent pid in these tests. It is treated as running only in cases that put it into
// world.liveProcesses.
constexpr qint32 kParent = 4000;

// Plays the new version: it starts as a process of its own and writes the start marker, or not.
void playNewVersion(UpdateWorld& world, NewVersion behaviour) {
    // Replaces the workspace's open. Every open registers a running application, and only an open
    // of the new version with the plan arguments acts out the chosen behaviour.
    world.workspace.onOpen =
        [&world, behaviour](
            const QString& bundle,
            const OpenConfiguration& configuration) -> std::optional<RunningApplication> {
        // Pids count up from 5000 with the number of opens recorded, so each started copy gets its
        // own pid.
        const qint64 pid = 5000 + static_cast<qint64>(world.workspace.opens.size());
        world.runningApps.add(pid, bundle, NativeAutoUpdate::bundleIdentifier, 1);
        RunningApplication started{pid, bundle, 0};
        // A bundle whose marker reads "old" is the old version started again. It, and any open
        // without exactly the two plan arguments, just runs.
        const bool isNew = test::markerOf(bundle) != "old";
        if (!isNew || configuration.arguments.size() != 2 ||
            configuration.arguments[0] != "--pilo-update-plan") {
            return started;
        }
        const QString planPath = configuration.arguments[1];
        const NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
        // Writes the start marker atomically, with the plan's version and the given token, as the
        // real new version would.
        const auto confirm = [&](const QString& token) {
            writeFileAtomically(NativeUpdatePlan::startMarkerPath(planPath),
                                NativeUpdateStartMarker{plan.version, token}.encode());
        };
        switch (behaviour) {
            case NewVersion::confirms:
                confirm(plan.token);
                break;
            case NewVersion::confirmsWrongToken:
                // A well-formed token that differs from the plan's, so the marker must be rejected
                // and the confirmation wait runs out.
                confirm(QStringLiteral("00000000-0000-0000-0000-000000000000"));
                break;
            case NewVersion::exitsAtOnce:
                // Marks the copy just registered as terminated, so the apply mode sees the new
                // version gone without any confirmation.
                world.runningApps.copies.back().terminated = true;
                break;
            case NewVersion::neverConfirms:
                break;
        }
        return started;
    };
}

// What one apply run produced: its return status and the informative text of the last alert, or
// "none".
struct Outcome {
    qint32 status;
    QString alert;  // informative text of the alert, or "none"
};

Outcome runApply(UpdateWorld& world, const QString& planPath) {
    const qint32 status = NativeAutoUpdate::apply(planPath, world.environment);
    // Without an alert the outcome carries "none", which the cases compare against.
    if (world.alerts.shown.empty()) return {status, QStringLiteral("none")};
    // Every alert must use the shared apply title. Only the last alert's informative text is
    // returned.
    EXPECT_EQ(world.alerts.shown.back().first, update_texts::kApplyAlertMessage);
    return {status, world.alerts.shown.back().second};
}

// Reads the plan, lets the caller change it, and writes it back.
void rewritePlan(const QString& planPath, const std::function<void(NativeUpdatePlan&)>& change) {
    NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
    change(plan);
    plan.write(planPath);
}

// Each case stages 2.0.0 over 1.0.0, optionally tampers with the world or plan, and checks status,
// alert, installed version, starts, waiting time, Trash and leftovers.
TEST(NativeAutoUpdateApply, EachCaseEndsWithACompleteInstalledBundle) {
    struct Case {
        const char* name;
        NewVersion newVersion = NewVersion::confirms;
        // Prepares the world after staging: locks, plan changes, a parent that stays.
        std::function<void(UpdateWorld&, const QString& planPath)> prepare;
        qint32 status;
        QString alert;
        QString installed;  // the version at the destination afterwards
        int starts;         // applications started
        // The fake clock must stay under 20 s. That is below the 30 s confirmation wait, so
        // waiting that wait out fails this check.
        bool shortWait;     // decided well before the 30 s confirmation wait ran out
        // Only the tampered-plan cases leave one: the hidden update copy the apply mode did not
        // trust enough to remove.
        int strays = 0;     // hidden items left beside the installed bundle
    } cases[] = {
        {"the new version confirms its start",
         NewVersion::confirms,
         {},
         0,
         "none",
         "2.0.0",
         1,
         true},
        {"the new version exits at once",
         NewVersion::exitsAtOnce,
         {},
         1,
         update_texts::kNewVersionFailed,
         "1.0.0",
         2,
         true},
        {"the new version never confirms",
         NewVersion::neverConfirms,
         {},
         1,
         update_texts::kNewVersionFailed,
         "1.0.0",
         2,
         false},
        {"the start marker carries another token",
         NewVersion::confirmsWrongToken,
         {},
         1,
         update_texts::kNewVersionFailed,
         "1.0.0",
         2,
         false},
        {"a file system without exchanges, the new version confirms", NewVersion::confirms,
         [](UpdateWorld& world, const QString&) { world.files.noExchange = true; }, 0, "none",
         "2.0.0", 1, true},
        {"a file system without exchanges, the new version exits at once", NewVersion::exitsAtOnce,
         [](UpdateWorld& world, const QString&) { world.files.noExchange = true; }, 1,
         update_texts::kNewVersionFailed, "1.0.0", 2, true},
        {"the new version cannot be started", NewVersion::confirms,
         [](UpdateWorld& world, const QString&) {
             // Every open fails with this error. The error's text becomes the alert, and the two
             // starts are the failed new version and the old version started again.
             world.workspace.failure = Error("Test", 1, QStringLiteral("无法启动测试"));
         },
         1, QStringLiteral("无法启动测试"), "1.0.0", 2, true},
        {"the parent does not quit", NewVersion::confirms,
         [](UpdateWorld& world, const QString&) { world.liveProcesses.insert(kParent); }, 1,
         update_texts::kParentStillRunning, "1.0.0", 0, false},
        {"the application was started again before the swap", NewVersion::confirms,
         [](UpdateWorld& world, const QString&) {
             // Static so the captureless lambda below can release it. The lock stands for a
             // running application during the swap and is freed at the first open, so the old
             // version started again is not blocked.
             static std::optional<AppInstanceLock> held;
             held.emplace(world.support);
             held->acquire();
             world.workspace.onOpen = [](const QString&, const OpenConfiguration&) {
                 held.reset();
                 return std::optional<RunningApplication>();
             };
         },
         1, update_texts::kReopened, "1.0.0", 1, true},
        {"another installation is running", NewVersion::confirms,
         [](UpdateWorld& world, const QString&) {
             // Same pattern with the named installation lock, standing for another installer at
             // work.
             static std::optional<AppInstanceLock> held;
             held.emplace(world.support, "installation.lock");
             held->acquire();
             world.workspace.onOpen = [](const QString&, const OpenConfiguration&) {
                 held.reset();
                 return std::optional<RunningApplication>();
             };
         },
         1, update_texts::kInstallationBusy, "1.0.0", 1, true},
        {"staged outside the installed bundle's folder", NewVersion::confirms,
         [](UpdateWorld& world, const QString& planPath) {
             // A valid 2.0.0 bundle outside the applications folder. The plan is pointed at it,
             // and the apply mode must refuse the plan.
             const QString elsewhere = world.dir.filePath("Elsewhere/.pilo-update-X.app");
             test::makeBundle(elsewhere, {.version = "2.0.0"});
             rewritePlan(planPath, [&](NativeUpdatePlan& plan) { plan.staged = elsewhere; });
         },
         // The plan's own update copy is not where the plan says: it is left alone.
         1, update_texts::kPlanInvalid, "1.0.0", 1, true, 1},
        {"a backup without the hidden prefix", NewVersion::confirms,
         [](UpdateWorld& world, const QString& planPath) {
             rewritePlan(planPath, [&](NativeUpdatePlan& plan) {
                 // A backup path without the hidden prefix makes the plan invalid.
                 plan.backup = world.applications + "/previous.app";
             });
         },
         1, update_texts::kPlanInvalid, "1.0.0", 1, true, 1},
        {"a destination that is another application", NewVersion::confirms,
         [](UpdateWorld& world, const QString& planPath) {
             // The plan now targets another application's bundle. The check inside onOpen fails if
             // anything was opened after touching that bundle.
             const QString other = world.applications + "/other.app";
             test::makeBundle(other, {.identifier = "org.example.other", .marker = "other"});
             rewritePlan(planPath, [&](NativeUpdatePlan& plan) { plan.destination = other; });
             world.workspace.onOpen = [&world, other](const QString&, const OpenConfiguration&) {
                 EXPECT_EQ(test::markerOf(other), "other");
                 return std::optional<RunningApplication>();
             };
         },
         // The other application is neither replaced nor started.
         1, update_texts::kPlanInvalid, "1.0.0", 0, true, 1},
        {"an envelope altered after staging", NewVersion::confirms,
         [](UpdateWorld&, const QString& planPath) {
             // Any change to the envelope text breaks its signature, which the apply mode checks
             // again.
             rewritePlan(planPath,
                         [](NativeUpdatePlan& plan) { plan.envelope.replace("2.0.0", "2.0.1"); });
         },
         1, update_texts::kSignatureInvalid, "1.0.0", 1, true},
        {"a version other than the envelope's", NewVersion::confirms,
         [](UpdateWorld&, const QString& planPath) {
             // The plan's version must match the one the signed envelope carries.
             rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.version = "3.0.0"; });
         },
         1, update_texts::kPlanInvalid, "1.0.0", 1, true},
        {"a plan others may write", NewVersion::confirms,
         [](UpdateWorld&, const QString& planPath) {
             // Readable and writable by others, so nothing in the plan is trusted: there are no
             // starts, and the update copy is left behind.
             QFile::setPermissions(planPath, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadOther | QFile::WriteOther);
         },
         // Nothing of a plan others may have written is believed, not even what to remove.
         1, update_texts::kPlanInvalid, "1.0.0", 0, true, 1},
        {"an installation folder others may change", NewVersion::confirms,
         [](UpdateWorld& world, const QString&) {
             // Group write on the applications folder makes the install location count as shared.
             QFile::setPermissions(world.applications, QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadGroup |
                                                           QFile::WriteGroup | QFile::ExeGroup);
         },
         1, update_texts::kLocationShared, "1.0.0", 1, true},
        {"a staged bundle changed after staging", NewVersion::confirms,
         [](UpdateWorld&, const QString& planPath) {
             // Rewriting a file in the staged bundle after staging must make the apply mode's
             // check of that bundle fail.
             test::writeTestFile(
                 NativeUpdatePlan::read(planPath).staged + "/Contents/Resources/marker", "evil");
         },
         1, update_texts::kToolFailed, "1.0.0", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case, with 1.0.0 installed and 2.0.0 staged.
        UpdateWorld world;
        const QString planPath = world.stage(world.package(QStringLiteral("2.0.0")));
        rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
        // Read before prepare runs, so opens are checked against the destination as staged, even
        // in cases that rewrite it.
        const NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
        // Installed before prepare, so a case's own onOpen replaces this default.
        playNewVersion(world, c.newVersion);
        if (c.prepare) c.prepare(world, planPath);

        const Outcome outcome = runApply(world, planPath);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.alert, c.alert);
        EXPECT_EQ(world.installedVersion(), c.installed);
        EXPECT_EQ(static_cast<int>(world.workspace.opens.size()), c.starts);
        for (const auto& open : world.workspace.opens) {
            EXPECT_EQ(open.bundlePath, plan.destination);
            EXPECT_EQ(open.configuration.arguments, QStringList({"--pilo-update-plan", planPath}));
        }
        if (c.shortWait) {
            EXPECT_LT(world.clock.elapsed(), 20s);
        }
        // The old version went to the Trash after a confirmed start; nothing else stays beside
        // the installed bundle.
        EXPECT_EQ(world.trash.trashed.size(), c.status == 0 ? 1u : 0u);
        EXPECT_EQ(world.strays().size(), c.strays) << world.strays().join(' ').toStdString();
    }
}

// A parent that stays alive for 30 clock slices: the apply mode must write its ready marker and
// then wait, rather than proceed or give up.
TEST(NativeAutoUpdateApply, WritesTheReadyMarkerAndWaitsForTheParentToQuit) {
    UpdateWorld world;
    const QString planPath = world.stage(world.package(QStringLiteral("2.0.0")));
    rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
    playNewVersion(world, NewVersion::confirms);
    world.liveProcesses.insert(kParent);
    int slicesWithParent = 0;
    // Each slice of the fake clock advances the running applications, and the parent vanishes on
    // the 30th slice.
    world.clock.onSlice = [&] {
        world.runningApps.tick();
        if (++slicesWithParent == 30) world.liveProcesses.clear();
    };
    EXPECT_EQ(runApply(world, planPath).status, 0);
    // The ready marker holds exactly the plan's token.
    EXPECT_EQ(test::readTestFile(NativeUpdatePlan::readyMarkerPath(planPath)),
              NativeUpdatePlan::read(planPath).token.toUtf8());
    // The 30 slices spent waiting for the parent must add up to at least 3 s on the fake clock.
    EXPECT_GE(world.clock.elapsed(), 3s);
    EXPECT_EQ(world.installedVersion(), "2.0.0");
}

TEST(NativeAutoUpdateApply, ARolledBackUpdateIsRememberedAndNotStagedAutomaticallyAgain) {
    UpdateWorld world;
    const test::Package package = world.package(QStringLiteral("2.0.0"));
    const QString planPath = world.stage(package);
    rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
    // The new version exits at once, so the apply rolls back and records 2.0.0 with its hash.
    playNewVersion(world, NewVersion::exitsAtOnce);
    EXPECT_EQ(runApply(world, planPath).status, 1);
    EXPECT_EQ(world.installedVersion(), "1.0.0");
    EXPECT_TRUE(RolledBackUpdates::contains(world.support, "2.0.0", package.file.sha256));

    // The next automatic attempt stops before anything is staged.
    EXPECT_THROW(world.stage(package), GatewayError);
    EXPECT_EQ(world.strays(), QStringList());
    // A later release goes through.
    const QString later = world.stage(world.package(QStringLiteral("3.0.0")));
    rewritePlan(later, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
    playNewVersion(world, NewVersion::confirms);
    EXPECT_EQ(runApply(world, later).status, 0);
    EXPECT_EQ(world.installedVersion(), "3.0.0");
}

// Whatever stops an apply, the old version started again must not stage and install the same
// package at once (it would fail the same way, again and again), and the alert waiting for the
// user must not keep installers and later applies out.
TEST(NativeAutoUpdateApply, EveryFailedApplyIsRememberedAndTheAlertHoldsNoLock) {
    struct Case {
        const char* name;
        NewVersion newVersion;
        std::function<void(UpdateWorld&)> prepare;
        QString alert;
    } cases[] = {
        {"another installation holds the lock", NewVersion::confirms,
         [](UpdateWorld& world) {
             // The same statically held lock as above, freed at the first open so the old version
             // can restart.
             static std::optional<AppInstanceLock> held;
             held.emplace(world.support, "installation.lock");
             held->acquire();
             world.workspace.onOpen = [](const QString&, const OpenConfiguration&) {
                 held.reset();
                 return std::optional<RunningApplication>();
             };
         },
         update_texts::kInstallationBusy},
        {"the application was started again", NewVersion::confirms,
         [](UpdateWorld& world) {
             static std::optional<AppInstanceLock> held;
             held.emplace(world.support);
             held->acquire();
             world.workspace.onOpen = [](const QString&, const OpenConfiguration&) {
                 held.reset();
                 return std::optional<RunningApplication>();
             };
         },
         update_texts::kReopened},
        {"the parent does not quit", NewVersion::confirms,
         [](UpdateWorld& world) { world.liveProcesses.insert(kParent); },
         update_texts::kParentStillRunning},
        {"the new version cannot be started", NewVersion::confirms,
         [](UpdateWorld& world) {
             world.workspace.failure = Error("Test", 1, QStringLiteral("无法启动测试"));
         },
         QStringLiteral("无法启动测试")},
        {"the new version exits at once",
         NewVersion::exitsAtOnce,
         {},
         update_texts::kNewVersionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld world;
        const test::Package package = world.package(QStringLiteral("2.0.0"));
        const QString planPath = world.stage(package);
        rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
        playNewVersion(world, c.newVersion);
        if (c.prepare) c.prepare(world);
        // Seen from another installer while the alert waits.
        std::optional<bool> lockFreeDuringAlert;
        // While the alert is shown, a separate AppInstanceLock tries the installation lock.
        // Success means the apply mode holds no lock during the alert.
        world.alerts.onShow = [&] {
            AppInstanceLock other(world.support, QStringLiteral("installation.lock"));
            lockFreeDuringAlert = other.acquire();
        };

        EXPECT_EQ(runApply(world, planPath).alert, c.alert);
        EXPECT_EQ(world.installedVersion(), "1.0.0");
        // onShow must have run and must have acquired the lock.
        EXPECT_EQ(lockFreeDuringAlert, std::optional<bool>(true));
        EXPECT_TRUE(RolledBackUpdates::contains(world.support, "2.0.0", package.file.sha256));
        // The old version's automatic attempt stops before anything is staged; the user's own
        // choice still installs it.
        EXPECT_THROW(world.stage(package), GatewayError);
        EXPECT_EQ(world.strays(), QStringList());
        // A user-started update of the same package is not blocked by the record.
        EXPECT_NO_THROW(world.stage(package, UpdateOrigin::user));
    }
}

TEST(NativeAutoUpdateApply, APlanOfAnotherUserIsRefused) {
    // Changing a file's owner to another user needs root.
    if (::getuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    UpdateWorld world;
    const QString planPath = world.stage(world.package(QStringLiteral("2.0.0")));
    // Uid and gid 4242 stand for any other user. The plan stays in place, but it is no longer
    // owned by the user running apply.
    ASSERT_EQ(::chown(QFile::encodeName(planPath).constData(), 4242, 4242), 0);
    EXPECT_EQ(runApply(world, planPath).alert, update_texts::kPlanInvalid);
    EXPECT_EQ(world.installedVersion(), "1.0.0");
    // A refused plan starts nothing.
    EXPECT_TRUE(world.workspace.opens.empty());
}

// The apply mode killed at each step, in a child process: the installed bundle is whole
// afterwards, and the next apply run clears what the killed one left.
TEST(NativeAutoUpdateApply, KilledAtAnyStepLeavesACompleteBundleAndTheNextRunCleansUp) {
    // Each case kills the apply mode at one step. The new version's behaviour is chosen so that
    // this step is reached.
    struct Case {
        ApplyStep step;
        NewVersion newVersion;
    } cases[] = {
        {ApplyStep::planChecked, NewVersion::confirms},
        {ApplyStep::readyMarked, NewVersion::confirms},
        {ApplyStep::locked, NewVersion::confirms},
        {ApplyStep::exchanged, NewVersion::confirms},
        {ApplyStep::committed, NewVersion::confirms},
        {ApplyStep::launched, NewVersion::neverConfirms},
        {ApplyStep::confirmed, NewVersion::confirms},
        {ApplyStep::rollbackExchanged, NewVersion::exitsAtOnce},
        {ApplyStep::rolledBack, NewVersion::exitsAtOnce},
    };
    for (const Case& c : cases) {
        // The step's numeric value labels failures.
        SCOPED_TRACE(static_cast<int>(c.step));
        UpdateWorld world;
        const QString planPath = world.stage(world.package(QStringLiteral("2.0.0")));
        rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
        playNewVersion(world, c.newVersion);
        // The hook fires inside the apply mode, which raises SIGKILL when the chosen step is
        // reached.
        world.environment.onStep = [&c](ApplyStep step) {
            if (step == c.step) ::raise(SIGKILL);
        };
        // Forked so the SIGKILL ends only the child. The parent then inspects what it left on
        // disk.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child should die inside apply. The _exit after it only runs if the step was
            // never reached, which the WIFSIGNALED assertion then reports.
            NativeAutoUpdate::apply(planPath, world.environment);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        const QString afterKill = world.installedVersion();
        // Whatever step the kill hit, one complete version is installed: the old or the new one.
        EXPECT_TRUE(afterKill == "1.0.0" || afterKill == "2.0.0") << afterKill.toStdString();

        // A later update of whatever is installed now.
        world.environment.onStep = {};
        // Staging and applying 3.0.0 over whatever is installed must succeed and leave no strays
        // from the killed run.
        const QString later = world.stage(world.package(QStringLiteral("3.0.0")));
        rewritePlan(later, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
        playNewVersion(world, NewVersion::confirms);
        EXPECT_EQ(runApply(world, later).status, 0);
        EXPECT_EQ(world.installedVersion(), "3.0.0");
        EXPECT_EQ(world.strays(), QStringList());
    }
}

// Where the file system has no exchange, a kill between the two renames of the swap, or of the
// rollback, leaves no installed bundle and the old one under its hidden backup name: the next
// removal of leftovers puts it back instead of deleting it.
TEST(NativeAutoUpdateApply, AKillBetweenTheTwoRenamesIsPutBackBeforeLeftoversGo) {
    // The swap and the rollback each move two bundles with separate renames when exchanges are
    // off. Each case kills between them.
    struct Case {
        const char* name;
        NewVersion newVersion;
        // The swap's second rename moves the update copy in; the rollback's moves the hidden
        // backup back.
        QString movedIn;  // the prefix of what the second rename moves to the destination
    } cases[] = {
        {"the swap", NewVersion::confirms, QStringLiteral(".pilo-update-")},
        {"the rollback", NewVersion::exitsAtOnce, QStringLiteral(".pilo-previous-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld world;
        const QString planPath = world.stage(world.package(QStringLiteral("2.0.0")));
        rewritePlan(planPath, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
        playNewVersion(world, c.newVersion);
        world.files.noExchange = true;
        const QString destination = NativeUpdatePlan::read(planPath).destination;
        // Kills the child when the second rename would move a name with the case's prefix onto the
        // destination. Every other move goes on as usual.
        world.files.failMove = [&](const QString& from, const QString& to) {
            if (to == destination && QFileInfo(from).fileName().startsWith(c.movedIn)) {
                ::raise(SIGKILL);
            }
            return false;
        };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NativeAutoUpdate::apply(planPath, world.environment);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Cleared so the recovery steps below move files normally.
        world.files.failMove = {};
        // The destination is empty only when the kill fell between the two renames.
        ASSERT_FALSE(QFileInfo::exists(destination)) << "the kill fell between the renames";

        // Removing leftovers must first restore the hidden backup to the destination, so 1.0.0 is
        // installed again and no hidden items remain.
        NativeAutoUpdate::removeLeftovers(world.applications, {}, world.files);
        EXPECT_EQ(world.installedVersion(), "1.0.0");
        EXPECT_EQ(world.strays(), QStringList());

        // And the next update goes through.
        const QString later = world.stage(world.package(QStringLiteral("3.0.0")));
        rewritePlan(later, [](NativeUpdatePlan& plan) { plan.parentPID = kParent; });
        playNewVersion(world, NewVersion::confirms);
        EXPECT_EQ(runApply(world, later).status, 0);
        EXPECT_EQ(world.installedVersion(), "3.0.0");
        EXPECT_EQ(world.strays(), QStringList());
    }
}

}  // namespace
}  // namespace pilo
