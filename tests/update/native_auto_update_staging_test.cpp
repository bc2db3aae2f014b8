// Staging a package next to the installed bundle: real SquashFS images and bundles.
#include "install/app_instance_lock.h"
#include "platform/gateway_error.h"
#include "update/rolled_back_updates.h"
#include "update/update_test_support.h"
#include "update/update_texts.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace pilo {
namespace {

using test::BundleOptions;
using test::markerOf;
using test::UpdateWorld;

QString failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const GatewayError& error) {
        return error.message();
    } catch (const Error& error) {
        return QStringLiteral("error ") + error.localizedDescription();
    }
    return QStringLiteral("none");
}

// Stages a real 2.0.0 package, then reads the plan back and checks where the plan sits, what it
// records, and what the run left behind. The staged and backup paths must both sit in the
// applications folder next to the installed bundle, and the backup must not exist yet.
TEST(NativeAutoUpdateStage, StagesTheVerifiedBundleTheHelperAndThePlan) {
    UpdateWorld world;
    const test::Package package = world.package(QStringLiteral("2.0.0"));
    const QString planPath = world.stage(package);

    const NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
    const QString applyFolder = QFileInfo(planPath).absolutePath();
    EXPECT_TRUE(QFileInfo(applyFolder).fileName().startsWith("apply-"));
    EXPECT_EQ(QFileInfo(applyFolder).absolutePath(), world.support + "/updates");
    EXPECT_EQ(plan.parentPID, static_cast<qint32>(::getpid()));
    EXPECT_EQ(plan.version, "2.0.0");
    EXPECT_EQ(plan.arch, test::kTestArch);
    // The plan stores the canonical path of the installed bundle, so the comparison must
    // canonicalise it as well.
    EXPECT_EQ(plan.destination, QFileInfo(world.installed).canonicalFilePath());
    EXPECT_EQ(plan.envelope, package.envelope);
    EXPECT_EQ(plan.publicKey, world.signer.publicKey);
    EXPECT_EQ(QFileInfo(plan.staged).absolutePath(), world.applications);
    EXPECT_TRUE(QFileInfo(plan.staged).fileName().startsWith(".pilo-update-"));
    EXPECT_TRUE(QFileInfo(plan.backup).fileName().startsWith(".pilo-previous-"));
    EXPECT_FALSE(QFileInfo::exists(plan.backup));
    // The token must be 36 characters long and contain no lower-case letters.
    EXPECT_EQ(plan.token.size(), 36);
    EXPECT_EQ(plan.token, plan.token.toUpper());

    // The staged copy kept its signature; the helper is the old version; the image is gone.
    EXPECT_NO_THROW(
        NativeAutoUpdate::verifyApp(plan.staged, "2.0.0", world.environment.bundleSigningKey));
    EXPECT_EQ(markerOf(plan.staged), "2.0.0");
    EXPECT_EQ(markerOf(applyFolder + "/update-helper.app"), "old");
    EXPECT_FALSE(QFileInfo::exists(applyFolder + "/mount"));
    // Staging leaves the installed bundle exactly as it was; only the staged copy carries the new
    // marker.
    EXPECT_EQ(markerOf(world.installed), "old");
    struct stat info {};
    // ASSERT stops the test here, so info is never read when stat fails; the apply folder must be
    // owner-only, mode 0700.
    ASSERT_EQ(::stat(QFile::encodeName(applyFolder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Processes of this one whose command name is name.
int childrenNamed(const QByteArray& name) {
    // Scans every directory under /proc, reading each one's stat file and counting the entries
    // whose command name matches and whose parent PID is this process.
    int found = 0;
    const QString self = QString::number(::getpid());
    // Entries with no readable stat file are skipped, including any that vanish during the scan.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        // The fields after ") " begin with the state. In "4321 (unsquashfs) S 1234 ...", rest[0]
        // is "S" and rest[1] is the parent PID "1234".
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 &&
            rest[1] == self.toLatin1() && rest[0] != "Z") {
            ++found;
        }
    }
    return found;
}

// The application ends while it stages: the run stops wherever it is, the extracting tool goes
// with it, and nothing of the run is left.
TEST(NativeAutoUpdateStage, CancelledAtAnyPointEndsTheToolAndLeavesNothing) {
    UpdateWorld world;
    const test::Package package = world.package(QStringLiteral("2.0.0"));
    // While the tool extracts.
    {
        SCOPED_TRACE("while the tool runs");
        bool toolSeen = false;
        // Answers false until an unsquashfs child of this process has been seen at some check,
        // then true from then on. This cancels the run while the tool is running or at the next
        // check after it was seen.
        world.environment.cancelled = [&] {
            toolSeen = toolSeen || childrenNamed("unsquashfs") > 0;
            return toolSeen;
        };
        // A cancelled run surfaces as the tool-failed text, not as its own error.
        EXPECT_EQ(failureOf([&] { world.stage(package); }), update_texts::kToolFailed);
        EXPECT_TRUE(toolSeen);
        // By the time stage returns, no live unsquashfs child remains.
        EXPECT_EQ(childrenNamed("unsquashfs"), 0);
        EXPECT_EQ(world.strays(), QStringList());
        EXPECT_EQ(world.applyFolders(), QStringList());
    }
    // At each later look, until the run gets through.
    for (int looks = 1;; ++looks) {
        SCOPED_TRACE(looks);
        int asked = 0;
        // asked is declared inside the loop, so every pass counts its own checks from zero.
        world.environment.cancelled = [&] { return ++asked >= looks; };
        const QString outcome = failureOf([&] { world.stage(package); });
        // "none" means the run made fewer than looks checks; at that point at least five are
        // required.
        if (outcome == QStringLiteral("none")) {
            EXPECT_GT(looks, 5) << "staging looks between its steps";
            break;
        }
        EXPECT_EQ(outcome, update_texts::kToolFailed);
        EXPECT_EQ(world.strays(), QStringList());
        EXPECT_EQ(world.applyFolders(), QStringList());
        EXPECT_EQ(markerOf(world.installed), "old");
        // A run that never finishes uncancelled would otherwise loop for ever; ASSERT ends the
        // test at a thousand passes.
        ASSERT_LT(looks, 1000);
    }
}

// Until the plan names this process, only the staging lock tells a launch's clean-up that the
// folder is being filled: it is held at every step, and free once the plan is written.
TEST(NativeAutoUpdateStage, HoldsTheApplyFoldersLockUntilThePlanIsWritten) {
    UpdateWorld world;
    const test::Package package = world.package(QStringLiteral("2.0.0"));
    int looks = 0;
    QStringList free;
    // At every cancellation check, a second lock object tries to take the staging lock of each
    // apply folder present. Any success means staging did not hold the lock at that moment. The
    // callback always answers false, so the run is never cancelled.
    world.environment.cancelled = [&] {
        // looks counts folder checks, so it stays zero until an apply folder exists; more than
        // five proves the lock was tested during several steps.
        for (const QString& name : world.applyFolders()) {
            ++looks;
            AppInstanceLock other(NativeAutoUpdate::updatesFolder(world.support) + "/" + name,
                                  NativeUpdatePlan::stagingLockName());
            if (other.acquire()) free << name;
        }
        return false;
    };
    const QString planPath = world.stage(package);
    EXPECT_GT(looks, 5);
    EXPECT_EQ(free, QStringList()) << "a step ran without the lock";
    // Once stage has returned, the plan's folder lock can be taken, so staging released it after
    // writing the plan.
    AppInstanceLock after(QFileInfo(planPath).absolutePath(), NativeUpdatePlan::stagingLockName());
    EXPECT_TRUE(after.acquire());
}

TEST(NativeAutoUpdateStage, RefusesABundleThatIsNotExactlyTheAnnouncedSignedApplication) {
    // A path outside any bundle, used as the target of an escaping symbolic link.
    const QByteArray outside = "/etc/hostname";
    // options shapes the bundle built into the package, and shape, when set, alters that bundle
    // further. expected is the text the refusal must produce.
    struct Case {
        const char* name;
        BundleOptions options;
        std::function<void(const QString&)> shape;
        QString expected;
    } cases[] = {
        {"the second identifier",
         {.identifier = "com.pilo.zovizadud.desktop"},
         {},
         update_texts::kAppMismatch},
        {"a lower version than announced", {.version = "1.9.0"}, {}, update_texts::kAppMismatch},
        {"no version", {.version = " "}, {}, update_texts::kAppMismatch},
        {"a file changed after signing",
         {},
         [](const QString& bundle) {
             test::writeTestFile(bundle + "/Contents/Resources/marker", "tampered");
         },
         update_texts::kToolFailed},
        {"signed with another key",
         {.sign = false},
         [](const QString& bundle) { test::signBundle(bundle, 'x'); },
         update_texts::kToolFailed},
        {"a signed link leading outside the image",
         {},
         [&outside](const QString& bundle) {
             QFile::link(QString::fromLatin1(outside), bundle + "/Contents/Resources/escape");
             // The bundle is signed again after the link is added, so the signature covers the
             // link and the refusal must come from the link itself.
             test::signBundle(bundle);
         },
         update_texts::kToolFailed},
        {"a signed link climbing out of the bundle",
         {},
         [](const QString& bundle) {
             QFile::link("../../../other", bundle + "/Contents/Resources/climb");
             test::signBundle(bundle);
         },
         update_texts::kToolFailed},
        {"the bundle itself a link",
         {},
         [](const QString& bundle) {
             const QString real = bundle + ".real";
             // The real bundle is moved aside and a symbolic link to it takes its place.
             QDir().rename(bundle, real);
             QFile::link(real, bundle);
         },
         update_texts::kToolFailed},
    };
    // Each case gets a fresh UpdateWorld, so nothing from one refusal affects the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld world;
        BundleOptions options = c.options;
        // A version of a single space is replaced by "none" before the package is built.
        if (options.version == " ") options.version = QStringLiteral("none");
        const test::Package package = world.package(QStringLiteral("2.0.0"), options, c.shape);
        // The package still carries a signed envelope, so the refusal comes from checking the
        // bundle, not the release.
        ASSERT_FALSE(package.envelope.isEmpty());
        EXPECT_EQ(failureOf([&] { world.stage(package); }), c.expected);
        EXPECT_EQ(world.strays(), QStringList());
        EXPECT_EQ(world.applyFolders(), QStringList());
        // After every refusal, the installed bundle still reports 1.0.0.
        EXPECT_EQ(world.installedVersion(), "1.0.0");
    }
}

TEST(NativeAutoUpdateStage, RefusesBeforeTouchingAnythingWhenThePackageOrPlaceIsWrong) {
    UpdateWorld world;
    test::Package package = world.package(QStringLiteral("2.0.0"));
    test::Package shorter = package;
    // A package one byte smaller than announced is rejected as corrupt.
    shorter.file.size -= 1;
    EXPECT_EQ(failureOf([&] { world.stage(shorter); }), update_texts::kPackageCorrupt);
    test::Package otherDigest = package;
    // The same with a digest that differs from the file's.
    otherDigest.file.sha256 = QString(64, QLatin1Char('0'));
    EXPECT_EQ(failureOf([&] { world.stage(otherDigest); }), update_texts::kPackageCorrupt);

    // The installed bundle is moved to a path without the .app ending and made the current bundle.
    // Staging must refuse with the not-writable text and create no updates folder.
    const QString notABundle = world.dir.filePath("Applications/墨舟");
    QDir().rename(world.installed, notABundle);
    world.environment.currentBundle = notABundle;
    EXPECT_EQ(failureOf([&] { world.stage(package); }), update_texts::kLocationNotWritable);
    EXPECT_FALSE(QFileInfo::exists(NativeAutoUpdate::updatesFolder(world.support)));

    // A folder others may change could have the checked bundle replaced before the swap.
    for (const QFile::Permission shared : {QFile::WriteGroup, QFile::WriteOther}) {
        UpdateWorld other;
        const test::Package offered = other.package(QStringLiteral("2.0.0"));
        // The applications folder gets owner rwx plus group write in one pass and other write in
        // the next.
        ASSERT_TRUE(QFile::setPermissions(
            other.applications, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | shared));
        // The shared-location refusal comes before anything is created: there is no updates folder
        // and there are no strays.
        EXPECT_EQ(failureOf([&] { other.stage(offered); }), update_texts::kLocationShared);
        EXPECT_FALSE(QFileInfo::exists(NativeAutoUpdate::updatesFolder(other.support)));
        EXPECT_EQ(other.strays(), QStringList());
    }
}

TEST(NativeAutoUpdateStage, TheSweepRemovesOnlyPlansNoOneOwnsAnyMore) {
    UpdateWorld world;
    const test::Package package = world.package(QStringLiteral("2.0.0"));
    const QString destination = QFileInfo(world.installed).canonicalFilePath();
    const QString updates = NativeAutoUpdate::updatesFolder(world.support);
    // kGone is not in liveProcesses and kLive is, so the sweep sees the first owner as ended and
    // the second as running.
    constexpr qint32 kGone = 111;
    constexpr qint32 kLive = 222;
    world.liveProcesses.insert(kLive);

    // Only a leftover whose owner is gone, that has no ready marker and that names this
    // destination is expected to be swept, along with its staged bundle.
    struct Leftover {
        const char* name;
        qint32 parent;
        bool ready;
        QString destination;
        bool swept;
    } leftovers[] = {
        {"apply-STALE", kGone, false, destination, true},
        {"apply-READY", kGone, true, destination, false},
        {"apply-LIVE", kLive, false, destination, false},
        {"apply-ELSEWHERE", kGone, false, world.dir.filePath("Other/墨舟.app"), false},
    };
    int n = 0;
    for (const Leftover& leftover : leftovers) {
        const QString folder = updates + "/" + leftover.name;
        QDir().mkpath(folder);
        NativeUpdatePlan plan;
        plan.parentPID = leftover.parent;
        plan.version = "2.0.0";
        plan.arch = test::kTestArch;
        plan.destination = leftover.destination;
        // n numbers each leftover's staged and backup bundles, so the checks below can find them
        // again in the same order.
        plan.staged = world.applications + QStringLiteral("/.pilo-update-%1.app").arg(++n);
        plan.backup = world.applications + QStringLiteral("/.pilo-previous-%1.app").arg(n);
        plan.token = "T";
        test::makeBundle(plan.staged);
        plan.write(folder + "/plan.json");
        // The ready marker is the plan path with ".ready" appended, holding the token.
        if (leftover.ready) test::writeTestFile(folder + "/plan.json.ready", "T");
    }
    // A folder with no plan in it cannot be judged, so the sweep must leave it alone.
    QDir().mkpath(updates + "/apply-UNREADABLE");

    const QString planPath = world.stage(package);
    n = 0;
    for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        ++n;
        // EXPECT_NE against swept means the folder and its staged bundle exist exactly when the
        // leftover was not to be swept.
        EXPECT_NE(QFileInfo::exists(updates + "/" + leftover.name), leftover.swept);
        EXPECT_NE(
            QFileInfo::exists(world.applications + QStringLiteral("/.pilo-update-%1.app").arg(n)),
            leftover.swept);
    }
    EXPECT_TRUE(QFileInfo::exists(updates + "/apply-UNREADABLE"));
    // The sweep runs during staging without removing the new run's own plan.
    EXPECT_TRUE(QFileInfo::exists(planPath));
}

TEST(NativeAutoUpdateStage, DiscardRemovesTheStagedBundleAndTheApplyFolder) {
    UpdateWorld world;
    const QString planPath = world.stage(world.package(QStringLiteral("2.0.0")));
    const QString staged = NativeUpdatePlan::read(planPath).staged;
    // Discard removes both the staged bundle named in the plan and the plan's apply folder.
    NativeAutoUpdate::discard(planPath, world.files);
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_EQ(world.applyFolders(), QStringList());
    EXPECT_EQ(world.strays(), QStringList());
    // A second discard of a plan that is already gone must not throw.
    EXPECT_NO_THROW(NativeAutoUpdate::discard(planPath, world.files));
}

TEST(NativeAutoUpdateStage, DittoKeepsModesLinksAndTimes) {
    QTemporaryDir dir;
    const QString from = dir.filePath("from.app");
    test::makeBundle(from);
    QFile::link("MacOS/zovizadud", from + "/Contents/link");
    test::writeTestFile(from + "/Contents/Resources/readonly", "r", QFile::ReadOwner);
    const QString stamped = from + "/Contents/Resources/marker";
    // utimensat takes the access time first and the modification time second. The modification
    // time carries 123456789 nanoseconds, so the copy must keep sub-second precision.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
    ::utimensat(AT_FDCWD, QFile::encodeName(stamped).constData(), old, 0);
    ::utimensat(AT_FDCWD, QFile::encodeName(from + "/Contents").constData(), old, 0);
    test::signBundle(from);

    const QString to = dir.filePath("to.app");
    NativeAutoUpdate::ditto(from, to);
    // The copy must still pass signature verification with the test key.
    EXPECT_NO_THROW(NativeAutoUpdate::codesign(to, test::testSigningPublicKey()));
    // symLinkTarget resolves the relative link, so a correctly copied link points inside to, not
    // inside from.
    EXPECT_EQ(QFile::symLinkTarget(to + "/Contents/link"), to + "/Contents/MacOS/zovizadud");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(to + "/Contents/Resources/marker").constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
    ASSERT_EQ(::stat(QFile::encodeName(to + "/Contents/Resources/readonly").constData(), &info), 0);
    // The owner-read-only mode 0400 must survive the copy.
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    // Copying onto a destination that already exists fails with the tool-failed text.
    EXPECT_EQ(failureOf([&] { NativeAutoUpdate::ditto(from, to); }), update_texts::kToolFailed);
}

TEST(NativeAutoUpdateStage, RunReportsTheExitStatus) {
    // run returns only the tool's standard output; what it writes to standard error is left out.
    EXPECT_EQ(NativeAutoUpdate::run("/bin/sh", {"-c", "echo out; echo err >&2"}), "out\n");
    EXPECT_EQ(failureOf([] {
                  // A non-zero exit status is reported as the tool-failed text.
                  NativeAutoUpdate::run("/bin/sh", {"-c", "exit 3"});
              }),
              update_texts::kToolFailed);
    // A tool that cannot be started raises a plain Error, not a GatewayError.
    EXPECT_TRUE(
        failureOf([] { NativeAutoUpdate::run("/nonexistent/tool", {}); }).startsWith("error "));
}

TEST(RolledBackUpdates, AnUpdateThatWasRolledBackIsStagedAgainOnlyOnTheUsersWord) {
    UpdateWorld world;
    const test::Package package = world.package(QStringLiteral("2.0.0"));
    // Records this version and digest as rolled back, so automatic staging must refuse it.
    RolledBackUpdates::remember(world.support, package.version, package.file.sha256);

    // The refusal happens before any apply folder or stray is created.
    EXPECT_EQ(failureOf([&] { world.stage(package); }), update_texts::kRolledBackBefore);
    EXPECT_EQ(world.applyFolders(), QStringList());
    EXPECT_EQ(world.strays(), QStringList());

    // A later release is not held back.
    const QString later = world.stage(world.package(QStringLiteral("2.0.1")));
    // The later release's plan is discarded, so it does not interfere with the next staging.
    NativeAutoUpdate::discard(later, world.files);
    // The user installs it anyway: staged, and no longer held back afterwards.
    const QString chosen = world.stage(package, UpdateOrigin::user);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    // Staging at the user's request also removes the rolled-back record.
    EXPECT_FALSE(RolledBackUpdates::contains(world.support, package.version, package.file.sha256));
}

}  // namespace
}  // namespace pilo
