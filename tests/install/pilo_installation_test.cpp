// Installation placement with real files and processes; the workspace, the running copies,
// the alerts, the Trash and time are fakes.
#include "install/pilo_installation.h"
#include "bundle_maker.h"
#include "codesign_public_key.h"
#include "common/test_paths.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_install_services.h"
#include "install/app_instance_lock.h"
#include "install/install_texts.h"
#include "install/pilo_running_apps.h"
#include "install/staged_bundle.h"
#include "platform/file_errors.h"
#include "platform/linux/linux_file_manager.h"
#include "platform/process_identity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pilo {
namespace {

using namespace std::chrono_literals;
namespace texts = install_texts;

// Every path lives under one temporary directory; the file manager and the fakes are wired into an
// InstallationEnvironment, and the running bundle starts out as a freshly made bundle in
// Downloads.
class Installation : public ::testing::Test {
  protected:
    Installation()
        : root(dir.path()),
          trash(root + QStringLiteral("/trash")),
          environment{
              .systemApplications = root + QStringLiteral("/Applications"),
              .home = root + QStringLiteral("/home"),
              .supportFolder = root + QStringLiteral("/home/.local/share/PiloZovizadud"),
              .currentBundle = root + QStringLiteral("/home/Downloads/墨舟.app"),
              .desktopEntries = root + QStringLiteral("/home/.local/share/applications"),
              .bundleSigningKey = test::testSigningPublicKey(),
              .files = files,
              .trash = trash,
              .runningApps = runningApps,
              .workspace = workspace,
              .alerts = alerts,
              .clock = clock,
          } {
        // Each fake clock slice advances the fake running apps, so quit countdowns given to
        // runningApps.add progress while the installation waits, and waits cost no real time.
        clock.onSlice = [this] { runningApps.tick(); };
        // prepareLaunch installs from the current bundle, so it has to exist before any test calls
        // it.
        test::makeBundle(environment.currentBundle);
    }

    // The per-user destination, which installedURL returns whenever the system location does not
    // hold this application.
    QString userInstalled() const {
        return environment.home + QStringLiteral("/Applications/墨舟.app");
    }
    QString systemInstalled() const {
        return environment.systemApplications + QStringLiteral("/墨舟.app");
    }
    QString desktopCopy() const { return environment.home + QStringLiteral("/Desktop/墨舟.app"); }
    // Hidden .pilo-* entries beside a bundle are the installer's stages and backups; after any
    // finished or failed install, the tests expect none to remain.
    QStringList hiddenItemsNextTo(const QString& bundle) const {
        return QDir(QFileInfo(bundle).path())
            .entryList({QStringLiteral(".pilo-*")}, QDir::AllEntries | QDir::Hidden);
    }
    // Exactly one install-failed alert with this description, and nothing was opened.
    void expectInstallFailure(const QString& description) {
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].first, texts::kInstallFailedMessage);
        EXPECT_EQ(alerts.shown[0].second, description);
        EXPECT_TRUE(workspace.opens.empty());
    }

    // The corrupt-file error names the stage that was refused.
    void expectStageRefused() {
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].first, texts::kInstallFailedMessage);
        // Only the prefix is compared because the stage name goes on with a generated identifier.
        EXPECT_TRUE(alerts.shown[0].second.startsWith(QStringLiteral("未能打开文件“.pilo-stage-")))
            << alerts.shown[0].second.toStdString();
        EXPECT_TRUE(workspace.opens.empty());
    }

    // Declared first because root and every path in environment are built from it; environment is
    // declared last because it holds references to the members above it, which must already be
    // constructed.
    QTemporaryDir dir;
    QString root;
    test::FaultyFileManager files;
    test::FakeTrash trash;
    test::FakeRunningApps runningApps;
    test::FakeWorkspace workspace;
    test::FakeAlerts alerts;
    test::FakeClock clock;
    InstallationEnvironment environment;
};

// For each case the system location is emptied and prepared again; only a bundle with either of
// this application's identifiers makes the system folder the installed location, and anything else
// falls back to the user folder.
TEST_F(Installation, InstalledLocationIsTheSystemFolderOnlyForACopyOfThisApplication) {
    struct Case {
        const char* name;
        std::function<void(const QString& systemCopy)> prepare;
        bool expectSystem;
    };
    const Case cases[] = {
        {"nothing there", [](const QString&) {}, false},
        {"this application", [](const QString& p) { test::makeBundle(p); }, true},
        {"its other identifier",
         [](const QString& p) {
             // The identifier with the .desktop suffix still counts as this application.
             test::makeBundle(p, {.identifier = QStringLiteral("com.pilo.zovizadud.desktop")});
         },
         true},
        {"another application",
         [](const QString& p) { test::makeBundle(p, {.identifier = QStringLiteral("com.other")}); },
         false},
        {"a plain folder", [](const QString& p) { QDir().mkpath(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing first keeps one case's item from leaking into the next.
        QDir(systemInstalled()).removeRecursively();
        c.prepare(systemInstalled());
        EXPECT_EQ(PiloInstallation::installedURL(environment),
                  c.expectSystem ? systemInstalled() : userInstalled());
    }
}

// The destination is excluded from the result, and the other locations that hold this application
// come back in the order user folder, then Desktop.
TEST_F(Installation, LegacyCopiesAreOtherKnownLocationsHoldingThisApplication) {
    test::makeBundle(systemInstalled());
    test::makeBundle(userInstalled(), {.identifier = QStringLiteral("com.pilo.zovizadud.desktop")});
    test::makeBundle(desktopCopy());
    EXPECT_EQ(PiloInstallation::legacyCopies(systemInstalled(), environment),
              QStringList({userInstalled(), desktopCopy()}));
    // Through a symbolic link the destination is still the same location.
    QFile::link(environment.systemApplications, root + QStringLiteral("/link"));
    // The destination path goes through the link, yet the real system copy is still recognised as
    // the destination and left out.
    EXPECT_EQ(PiloInstallation::legacyCopies(root + QStringLiteral("/link/墨舟.app"), environment),
              QStringList({userInstalled(), desktopCopy()}));

    // Once the system location holds another application, it is no longer a legacy copy, so with
    // the user folder as destination only the Desktop copy remains.
    QDir(systemInstalled()).removeRecursively();
    test::makeBundle(systemInstalled(), {.identifier = QStringLiteral("com.other")});
    EXPECT_EQ(PiloInstallation::legacyCopies(userInstalled(), environment),
              QStringList({desktopCopy()}));
}

// Running from the installed location, or from a build output path outside any bundle, returns
// true so this process carries on; nothing is opened, no alert is shown and no installation lock
// file is created.
TEST_F(Installation, TheInstalledCopyWithoutOlderCopiesLaunchesOn) {
    environment.currentBundle = userInstalled();
    test::makeBundle(userInstalled());
    EXPECT_TRUE(PiloInstallation::prepareLaunch(environment));
    environment.currentBundle = root + QStringLiteral("/build/bin");
    EXPECT_TRUE(PiloInstallation::prepareLaunch(environment));
    EXPECT_TRUE(workspace.opens.empty());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(
        QFileInfo::exists(environment.supportFolder + QStringLiteral("/installation.lock")));
}

// The installed copy receives --pilo-installer-pid and this process's id first, then the forwarded
// arguments in their order; false tells this process to stop.
TEST_F(Installation, TheInstalledCopyIsGivenTheForwardedArguments) {
    environment.forwardedArguments = {QStringLiteral("--screenshot-translation")};
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    ASSERT_EQ(workspace.opens.size(), 1u);
    EXPECT_EQ(workspace.opens[0].configuration.arguments,
              QStringList({QStringLiteral("--pilo-installer-pid"),
                           QString::number(currentProcessIdentifier()),
                           QStringLiteral("--screenshot-translation")}));
}

// On a first run from Downloads, the bundle is copied into home/Applications and the source is
// left in place; no stage or backup remains, and the copy is opened as a new instance.
TEST_F(Installation, AFirstStartInstallsIntoTheUsersFolderAndStartsTheInstalledCopy) {
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));

    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(test::markerOf(userInstalled()), "new");
    EXPECT_TRUE(QFileInfo::exists(environment.currentBundle));
    EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty());
    ASSERT_EQ(workspace.opens.size(), 1u);
    EXPECT_EQ(workspace.opens[0].bundlePath, userInstalled());
    EXPECT_TRUE(workspace.opens[0].configuration.createsNewInstance);
    EXPECT_EQ(workspace.opens[0].configuration.arguments,
              QStringList({QStringLiteral("--pilo-installer-pid"),
                           QString::number(currentProcessIdentifier())}));
    // Both lock files exist with mode 0600, and each can be acquired again here, which is only
    // possible because the installer released it.
    for (const char* name : {"installation.lock", "single-instance.lock"}) {
        struct stat info {};
        const QString path = environment.supportFolder + QLatin1Char('/') + QLatin1String(name);
        // stat is used directly to read the raw permission bits.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        // Both locks were released before the installed copy starts.
        AppInstanceLock lock(environment.supportFolder, QLatin1String(name));
        EXPECT_TRUE(lock.acquire()) << name;
    }
    // The desktop entry file is named after the identifier, and its Exec line quotes the full path
    // of the executable inside the installed bundle.
    const QByteArray entry = test::readTestFile(environment.desktopEntries +
                                                QStringLiteral("/com.pilo.zovizadud.desktop"));
    EXPECT_TRUE(entry.contains("Name=墨舟\n"));
    EXPECT_TRUE(
        entry.contains("Exec=\"" + userInstalled().toUtf8() + "/Contents/MacOS/zovizadud\"\n"))
        << entry.toStdString();
}

// The system copy is this application's, so it is the destination; both running copies are asked
// to quit, in that order, and the retired copies go to the Trash. Desktop entries whose
// X-Pilo-Bundle points at a removed copy are deleted, and other entries are kept.
TEST_F(Installation, ReplacingRetiresTheOldCopiesAndQuitsTheRunningOnes) {
    test::makeBundle(systemInstalled(), {.marker = "old"});
    test::makeBundle(userInstalled(), {.marker = "user"});
    test::makeBundle(desktopCopy(), {.marker = "desktop"});
    // Copy 41 needs three clock slices to quit, which is why the clock ends at exactly 3 slices.
    runningApps.add(41, systemInstalled(), QStringLiteral("com.pilo.zovizadud"), 3);
    runningApps.add(42, desktopCopy(), QStringLiteral("com.pilo.zovizadud.desktop"));
    // An entry of ours for the desktop copy, which is about to go.
    test::writeTestFile(environment.desktopEntries + QStringLiteral("/old.desktop"),
                        "[Desktop Entry]\nX-Pilo-Bundle=" + desktopCopy().toUtf8() + "\n");
    test::writeTestFile(environment.desktopEntries + QStringLiteral("/unrelated.desktop"),
                        "[Desktop Entry]\nName=Other\n");

    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));

    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(runningApps.terminateRequests, (std::vector<qint64>{41, 42}));
    EXPECT_EQ(clock.slices, 3);
    EXPECT_EQ(test::markerOf(systemInstalled()), "new");
    ASSERT_EQ(trash.trashed.size(), 3u);
    // The replaced system copy reaches the Trash under its hidden backup name, before the legacy
    // user and Desktop copies.
    EXPECT_TRUE(trash.trashed[0].contains(QStringLiteral("/.pilo-backup-")));
    EXPECT_EQ(trash.trashed[1], userInstalled());
    EXPECT_EQ(trash.trashed[2], desktopCopy());
    EXPECT_TRUE(hiddenItemsNextTo(systemInstalled()).isEmpty());
    ASSERT_EQ(workspace.opens.size(), 1u);
    EXPECT_EQ(workspace.opens[0].bundlePath, systemInstalled());
    EXPECT_FALSE(QFileInfo::exists(environment.desktopEntries + QStringLiteral("/old.desktop")));
    EXPECT_TRUE(
        QFileInfo::exists(environment.desktopEntries + QStringLiteral("/unrelated.desktop")));
}

// A plain file at the user destination is not a bundle of this application, so the install stops
// with kDestinationOccupied before any running copy is asked to quit, and the file keeps its
// content.
TEST_F(Installation, AForeignItemAtTheDestinationIsLeftAlone) {
    test::writeTestFile(userInstalled(), "someone else's file");
    runningApps.add(41, systemInstalled(), QStringLiteral("com.pilo.zovizadud"));
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    expectInstallFailure(texts::kDestinationOccupied);
    EXPECT_TRUE(runningApps.terminateRequests.empty()) << "the working copy was asked to quit";
    EXPECT_EQ(test::readTestFile(userInstalled()), "someone else's file");
    EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty());
}

TEST_F(Installation, AnUnwritableDestinationFolderInstallsNothing) {
    // Permission bits do not stop root: a regular file where the folder should be stands in.
    test::writeTestFile(environment.home + QStringLiteral("/Applications"), "not a folder");
    // The failure has to be detected before running copies are asked to quit, so copy 41 must
    // receive no request.
    runningApps.add(41, systemInstalled(), QStringLiteral("com.pilo.zovizadud"));
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    expectInstallFailure(texts::kDestinationNotWritable);
    EXPECT_TRUE(runningApps.terminateRequests.empty());
    EXPECT_EQ(test::readTestFile(environment.home + QStringLiteral("/Applications")),
              "not a folder");
}

// A copy added with -1 never quits; the wait gives up after 8 seconds of fake time, overshooting
// by less than 200 ms, reports kStillRunning and leaves the old copy in place.
TEST_F(Installation, ACopyThatDoesNotQuitStopsTheInstallationAfterEightSeconds) {
    test::makeBundle(userInstalled(), {.marker = "old"});
    runningApps.add(41, userInstalled(), QStringLiteral("com.pilo.zovizadud"), -1);
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    expectInstallFailure(texts::kStillRunning);
    EXPECT_GE(clock.elapsed(), 8s);
    EXPECT_LT(clock.elapsed(), 8s + 200ms);
    EXPECT_EQ(test::markerOf(userInstalled()), "old");
}

// Changing a resource after signing makes the staged copy fail validation; the refusal comes
// before any quit request, and the stage is removed.
TEST_F(Installation, AFailedSignatureCheckLeavesTheInstalledCopyAlone) {
    test::writeTestFile(environment.currentBundle + QStringLiteral("/Contents/Resources/marker"),
                        "changed after signing");
    test::makeBundle(userInstalled(), {.marker = "old"});
    runningApps.add(41, userInstalled(), QStringLiteral("com.pilo.zovizadud"));
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    expectStageRefused();
    EXPECT_TRUE(runningApps.terminateRequests.empty()) << "the working copy was asked to quit";
    EXPECT_EQ(test::markerOf(userInstalled()), "old");
    EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty());
    EXPECT_TRUE(workspace.opens.empty());
}

// Validation throws kFileReadCorruptFileError for a bundle of another identifier, yet accepts a
// bundle made by makeBundle, which therefore verifies with the test key.
TEST_F(Installation, AStagedCopyOfAnotherApplicationIsRefused) {
    const QString stage = root + QStringLiteral("/stage.app");
    test::makeBundle(stage, {.identifier = QStringLiteral("com.other")});
    try {
        PiloInstallation::validateStagedCopy(stage, test::testSigningPublicKey());
        // FAIL records a failure and returns from the test at once.
        FAIL() << "accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), kFileReadCorruptFileError);
    }
    EXPECT_NO_THROW(PiloInstallation::validateStagedCopy(environment.currentBundle,
                                                         test::testSigningPublicKey()));
}

// The check runs in this process with the key given to it: nothing in the copy vouches for it.
TEST_F(Installation, OnlyACopySignedWithTheBuildsKeyIsInstalled) {
    // The build's own public key replaces the test key, so each case starts from a cp -a copy of
    // the build's signed bundle rather than from makeBundle.
    environment.bundleSigningKey = bundleSigningPublicKey().toByteArray();
    const QString tool = QStringLiteral("/Contents/MacOS/pilo-codesign");
    struct Case {
        const char* name;
        std::function<void(const QString& bundle)> change;
        bool installs;
    };
    const Case cases[] = {
        {"the signed development bundle", [](const QString&) {}, true},
        {"files and signature tool replaced, signed with another key",
         [&tool](const QString& b) {
             test::writeTestFile(b + QStringLiteral("/Contents/Resources/public-config.json"),
                                 "{\"serverUrl\": \"https://attacker.example/\"}");
             // A shell script that exits 0, readable, writable and executable by the owner only.
             test::writeTestFile(b + tool, "#!/bin/sh\nexit 0\n",
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             // Re-signing makes the bundle consistent again, but with a key other than the one in
             // the environment.
             test::signBundle(b);
         },
         false},
        {"a file changed after signing",
         [](const QString& b) {
             test::writeTestFile(b + QStringLiteral("/Contents/Resources/public-config.json"),
                                 "{}");
         },
         false},
        {"signature removed",
         [](const QString& b) {
             QFile::remove(b + QStringLiteral("/Contents/_CodeSignature/CodeResources"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bundles, alerts, opens and running-app records are all reset so that no outcome carries
        // over to the next case; copy 41 is added again so that quit requests can be checked.
        QDir(environment.currentBundle).removeRecursively();
        QDir(userInstalled()).removeRecursively();
        alerts.shown.clear();
        workspace.opens.clear();
        runningApps.copies.clear();
        runningApps.terminateRequests.clear();
        runningApps.add(41, systemInstalled(), QStringLiteral("com.pilo.zovizadud"));
        // cp -a keeps the modes, links and times of the signed bundle.
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), pilo::test::bundleDir(),
                                                     environment.currentBundle}),
            0);
        c.change(environment.currentBundle);

        EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
        if (c.installs) {
            EXPECT_TRUE(alerts.shown.empty());
            EXPECT_TRUE(
                QFileInfo::exists(userInstalled() + QStringLiteral("/Contents/Info.plist")));
            EXPECT_EQ(workspace.opens.size(), 1u);
            // Running copies are asked to quit only once the staged copy has been accepted.
            EXPECT_EQ(runningApps.terminateRequests, std::vector<qint64>{41});
        } else {
            expectStageRefused();
            EXPECT_FALSE(QFileInfo::exists(userInstalled()));
            EXPECT_TRUE(runningApps.terminateRequests.empty())
                << "a working copy was asked to quit";
        }
    }
}

// The exchange fails, and so does the later move of a stage onto the destination; with or without
// a previous copy, the destination must end up as it was, with no hidden items and nothing
// trashed.
TEST_F(Installation, AFailedSwapLeavesTheDestinationAsItWas) {
    for (const bool previous : {true, false}) {
        SCOPED_TRACE(previous ? "previous copy" : "nothing installed");
        QDir(userInstalled()).removeRecursively();
        if (previous) test::makeBundle(userInstalled(), {.marker = "old"});
        files.failExchange = true;
        // Only the move of a stage onto the user destination fails, so other moves still work.
        files.failMove = [this](const QString& from, const QString& to) {
            return from.contains(QStringLiteral(".pilo-stage-")) && to == userInstalled();
        };
        EXPECT_THROW(
            PiloInstallation::replace(
                environment.currentBundle, userInstalled(), [](const QString&) {}, files, trash),
            Error);
        if (previous) {
            EXPECT_EQ(test::markerOf(userInstalled()), "old");
        } else {
            EXPECT_FALSE(files.itemExists(userInstalled()));
        }
        EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty());
        EXPECT_TRUE(trash.trashed.empty());
    }
}

// NFS, CIFS and eCryptfs home folders refuse RENAME_EXCHANGE: a reinstall over an existing copy
// still goes through, by two renames.
TEST_F(Installation, ReplacesAnExistingCopyWhereTheFileSystemHasNoExchange) {
    test::makeBundle(userInstalled(), {.marker = "old"});
    // The fake file manager refuses the exchange, so replace takes the two-rename route; the old
    // copy still reaches the Trash exactly once.
    files.noExchange = true;
    EXPECT_NO_THROW(PiloInstallation::replace(
        environment.currentBundle, userInstalled(), [](const QString&) {}, files, trash));
    EXPECT_NE(test::markerOf(userInstalled()), "old");
    EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty());
    ASSERT_EQ(trash.trashed.size(), 1u);
}

// The file steps of an installation, with the process ending right after the chosen one as a
// kill would; the copy has a step half way through.
class DyingFileManager : public LinuxFileManager {
  public:
    // An exit status that lets the parent tell a planned death apart from a finished run (0) or a
    // failed one (1).
    static constexpr int kDied = 42;
    void step() {
        // Only a positive count is decremented, so a count of 0 never ends the process; _exit
        // skips destructors and exit handlers, much as a kill would.
        if (stepsLeft > 0 && --stepsLeft == 0) ::_exit(kDied);
    }
    void createFolder(const QString& path) override {
        LinuxFileManager::createFolder(path);
        step();
    }
    void copyItem(const QString& from, const QString& to) override {
        const QString plist = QStringLiteral("/Contents/Info.plist");
        // The plist alone is written first and counted as a step, so a death there leaves a
        // half-copied stage; the partial copy is then removed and the full copy is made.
        LinuxFileManager::createFolder(to + QStringLiteral("/Contents"));
        LinuxFileManager::copyItem(from + plist, to + plist);
        step();
        LinuxFileManager::removeItem(to);
        LinuxFileManager::copyItem(from, to);
        step();
    }
    void moveItem(const QString& from, const QString& to) override {
        LinuxFileManager::moveItem(from, to);
        step();
    }
    // With noExchange the throw comes before any step, so the caller's fallback to two renames is
    // counted from its own moves.
    void exchangeItems(const QString& first, const QString& second) override {
        // What NFS, CIFS and eCryptfs answer to RENAME_EXCHANGE.
        if (noExchange) throw fileError(QStringLiteral("无法替换"), second, EINVAL);
        LinuxFileManager::exchangeItems(first, second);
        step();
    }
    void removeItem(const QString& path) override {
        LinuxFileManager::removeItem(path);
        step();
    }
    int stepsLeft = 0;  // 0: never ends the process
    bool noExchange = false;
};

// A move to the Trash counts as a step, sharing the countdown of the given file manager, so deaths
// just after trashing are tried too.
class DyingTrash : public test::FakeTrash {
  public:
    DyingTrash(const QString& folder, DyingFileManager& files) : FakeTrash(folder), files_(files) {}
    void moveToTrash(const QString& path) override {
        FakeTrash::moveToTrash(path);
        files_.step();
    }

  private:
    // Referenced, not owned: the file manager has to outlive this trash.
    DyingFileManager& files_;
};

// For each count n, a forked child installs while the n-th file step ends it; the parent checks
// that a complete, validly signed copy, old or new, is installed, and that a normal launch from it
// tidies every hidden leftover.
TEST_F(Installation, AKillAtAnyStepLeavesACompleteInstalledCopyAndTheNextLaunchTidiesUp) {
    constexpr int kFinished = 0;
    DyingFileManager dyingFiles;
    DyingTrash dyingTrash(root + QStringLiteral("/trash"), dyingFiles);
    // The fixture's paths, but with the dying file manager and trash; fork gives the child its own
    // copy of the fakes, so the parent's fakes are not changed.
    InstallationEnvironment dying{
        .systemApplications = environment.systemApplications,
        .home = environment.home,
        .supportFolder = environment.supportFolder,
        .currentBundle = environment.currentBundle,
        .desktopEntries = environment.desktopEntries,
        .bundleSigningKey = environment.bundleSigningKey,
        .files = dyingFiles,
        .trash = dyingTrash,
        .runningApps = runningApps,
        .workspace = workspace,
        .alerts = alerts,
        .clock = clock,
    };
    // The next launch runs from the installed copy with the fixture's ordinary file manager.
    InstallationEnvironment nextLaunch = environment;
    nextLaunch.currentBundle = userInstalled();

    for (int steps = 1;; ++steps) {
        SCOPED_TRACE(steps);
        // Stops the loop if the install never finishes within 49 steps.
        ASSERT_LT(steps, 50) << "the installation never finished";
        QDir(userInstalled()).removeRecursively();
        test::makeBundle(userInstalled(), {.marker = "old"});

        // Forking lets _exit end only the child, so the parent can inspect what was left behind.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dyingFiles.stepsLeft = steps;
            PiloInstallation::prepareLaunch(dying);
            ::_exit(alerts.shown.empty() ? kFinished : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int outcome = WEXITSTATUS(status);
        // A 1 from the child means an alert was shown, which no step count should cause.
        ASSERT_TRUE(outcome == kFinished || outcome == DyingFileManager::kDied) << outcome;

        // Run on the installed copy, the staged-copy validation proves it is whole and signed
        // after any kill.
        EXPECT_NO_THROW(
            PiloInstallation::validateStagedCopy(userInstalled(), test::testSigningPublicKey()));
        const QByteArray marker = test::markerOf(userInstalled());
        EXPECT_TRUE(marker == "old" || marker == "new") << marker.toStdString();
        // Launching from the installed copy carries on and returns true, and it also removes
        // stages and backups.
        EXPECT_TRUE(PiloInstallation::prepareLaunch(nextLaunch));
        EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty())
            << hiddenItemsNextTo(userInstalled()).join(u' ').toStdString();
        // A finished child means n went past the last step, so every step has been tried.
        if (outcome == kFinished) {
            EXPECT_EQ(marker, "new");
            break;
        }
    }
}

// Where the file system has no exchange, a kill between the two renames leaves no installed copy
// and the old one under its hidden backup name: the next launch puts it back before it removes
// leftovers.
TEST_F(Installation, AKillBetweenTheTwoRenamesIsPutBackByTheNextLaunch) {
    constexpr int kFinished = 0;
    DyingFileManager dyingFiles;
    // Exchanges fail here, so replacing takes the two-rename route.
    dyingFiles.noExchange = true;
    DyingTrash dyingTrash(root + QStringLiteral("/trash"), dyingFiles);
    InstallationEnvironment dying{
        .systemApplications = environment.systemApplications,
        .home = environment.home,
        .supportFolder = environment.supportFolder,
        .currentBundle = environment.currentBundle,
        .desktopEntries = environment.desktopEntries,
        .bundleSigningKey = environment.bundleSigningKey,
        .files = dyingFiles,
        .trash = dyingTrash,
        .runningApps = runningApps,
        .workspace = workspace,
        .alerts = alerts,
        .clock = clock,
    };
    InstallationEnvironment nextLaunch = environment;
    nextLaunch.currentBundle = userInstalled();

    // Counts the runs where a kill left nothing at the destination.
    int missing = 0;
    for (int steps = 1;; ++steps) {
        SCOPED_TRACE(steps);
        ASSERT_LT(steps, 50) << "the installation never finished";
        QDir(userInstalled()).removeRecursively();
        test::makeBundle(userInstalled(), {.marker = "old"});

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dyingFiles.stepsLeft = steps;
            PiloInstallation::prepareLaunch(dying);
            ::_exit(alerts.shown.empty() ? kFinished : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int outcome = WEXITSTATUS(status);
        ASSERT_TRUE(outcome == kFinished || outcome == DyingFileManager::kDied) << outcome;
        // Checked before the next launch, which is what puts the backup back.
        if (!QFileInfo::exists(userInstalled())) ++missing;

        // The next launch comes before validation here, because it has to restore the installed
        // copy first.
        EXPECT_TRUE(PiloInstallation::prepareLaunch(nextLaunch));
        EXPECT_NO_THROW(
            PiloInstallation::validateStagedCopy(userInstalled(), test::testSigningPublicKey()));
        const QByteArray marker = test::markerOf(userInstalled());
        EXPECT_TRUE(marker == "old" || marker == "new") << marker.toStdString();
        EXPECT_TRUE(hiddenItemsNextTo(userInstalled()).isEmpty())
            << hiddenItemsNextTo(userInstalled()).join(u' ').toStdString();
        if (outcome == kFinished) {
            EXPECT_EQ(marker, "new");
            break;
        }
    }
    // Exactly one step falls after the old copy is moved aside and before the stage is moved in.
    EXPECT_EQ(missing, 1) << "one kill falls between the renames";
}

// Only entries named .pilo-stage- or .pilo-backup-, then an upper-case UUID, then .app, and
// belonging to this user count as leftovers, whether they are folders or plain files; a lower-case
// UUID, another prefix, an extra suffix or another owner keeps an item.
TEST_F(Installation, LeftoversAreOnlyThisUsersHiddenStagesAndBackups) {
    const QString folder = environment.home + QStringLiteral("/Applications");
    const QString uuid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    struct Case {
        QString name;
        std::function<void(const QString& path)> make;
        bool leftover;
    };
    const auto folderItem = [](const QString& path) { QDir().mkpath(path); };
    const Case cases[] = {
        {QStringLiteral(".pilo-stage-") + uuid + QStringLiteral(".app"), folderItem, true},
        {QStringLiteral(".pilo-backup-") + uuid + QStringLiteral(".app"),
         [](const QString& path) { test::writeTestFile(path, "half a copy"); }, true},
        {QStringLiteral(".pilo-stage-") + uuid.toLower() + QStringLiteral(".app"), folderItem,
         false},
        {QStringLiteral(".pilo-update-") + uuid + QStringLiteral(".app"), folderItem, false},
        {QStringLiteral(".pilo-stage-") + uuid + QStringLiteral(".app.keep"), folderItem, false},
        {QStringLiteral(".pilo-backup-") + uuid.left(35) + QStringLiteral("A.app"),
         [this](const QString& path) {
             // Someone else's installation into a shared folder.
             QDir().mkpath(path);
             // Without root the folder cannot be given to another user, so a symbolic link to the
             // test root is made under this name instead, and it too must not count.
             if (::getuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
             } else {
                 QDir().rmdir(path);
                 QFile::link(root, path);
             }
         },
         false},
    };
    // All items are made before the comparison, and both lists are sorted because leftovers
    // promises no order.
    for (const Case& c : cases) c.make(folder + QLatin1Char('/') + c.name);
    QStringList expected;
    for (const Case& c : cases) {
        if (c.leftover) expected.append(folder + QLatin1Char('/') + c.name);
    }
    expected.sort();
    QStringList found = StagedBundle::leftovers(folder);
    found.sort();
    EXPECT_EQ(found, expected);

    // Removal must take exactly the found entries and leave every other item in place.
    StagedBundle::removeLeftovers(folder, files);
    for (const Case& c : cases) {
        EXPECT_EQ(QFileInfo(folder + QLatin1Char('/') + c.name).exists(), !c.leftover)
            << c.name.toStdString();
    }
}

// The copy keeps the executable bit only where the source had it, and a relative link stays a link
// that resolves inside the installed copy, not back to the source.
TEST_F(Installation, ACopyPreservesModesAndLinks) {
    QFile::link(QStringLiteral("MacOS/zovizadud"),
                environment.currentBundle + QStringLiteral("/Contents/current"));
    PiloInstallation::replace(
        environment.currentBundle, userInstalled(), [](const QString&) {}, files, trash);
    const QFileInfo executable(userInstalled() + QStringLiteral("/Contents/MacOS/zovizadud"));
    EXPECT_TRUE(executable.isExecutable());
    EXPECT_FALSE(
        QFileInfo(userInstalled() + QStringLiteral("/Contents/Info.plist")).isExecutable());
    EXPECT_EQ(QFileInfo(userInstalled() + QStringLiteral("/Contents/current")).symLinkTarget(),
              executable.absoluteFilePath());
}

// Another holder of installation.lock produces the busy alert, and nothing is installed.
TEST_F(Installation, ASecondInstallerIsToldToWait) {
    AppInstanceLock other(environment.supportFolder, QStringLiteral("installation.lock"));
    ASSERT_TRUE(other.acquire());
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              std::make_pair(texts::kInstallerBusyMessage, texts::kInstallerBusyInformative));
    EXPECT_FALSE(QFileInfo::exists(userInstalled()));
}

// The default lock name is the instance lock; while it is held, the install fails with the locking
// error for its path.
TEST_F(Installation, AHeldInstanceLockStopsTheInstallation) {
    AppInstanceLock running(environment.supportFolder);
    ASSERT_TRUE(running.acquire());
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    expectInstallFailure(fileLockingError(running.path()).localizedDescription());
    EXPECT_FALSE(QFileInfo::exists(userInstalled()));
}

// A failure to open is reported with the relaunch-failed alert and the error's description; an
// open that never completes is given up after at least 10 s of fake time, with no alert.
TEST_F(Installation, TheInstalledCopyNotStartingIsReportedAndAHangIsNot) {
    workspace.failure = Error(QStringLiteral("Test"), 1, QStringLiteral("无法启动"));
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              std::make_pair(texts::kRelaunchFailedMessage, QStringLiteral("无法启动")));

    alerts.shown.clear();
    workspace.completes = false;
    environment.currentBundle = userInstalled();
    // With a Desktop copy present, a launch from the installed location no longer just carries on,
    // so an open is attempted again.
    test::makeBundle(desktopCopy());
    EXPECT_FALSE(PiloInstallation::prepareLaunch(environment));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_GE(clock.elapsed(), 10s);
}

// After a power loss the installed bundle must not hold truncated files: every file and folder of
// a copy is synced, and the folder of a swap is synced before the old copy goes to the Trash.
TEST(DurableCopies, CopiesAndSwapsReachTheDiskBeforeTheOldCopyGoes) {
    QTemporaryDir dir;
    // The canonical form keeps comparisons with the logged paths from depending on a symbolic link
    // in the temporary path.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    test::makeBundle(root + "/source.app");
    // An empty folder has to be synced like any other folder.
    ASSERT_TRUE(QDir().mkpath(root + "/source.app/Contents/Resources/ui/empty"));
    test::makeBundle(root + "/apps/" + PiloInstallation::appName, {.marker = "old"});
    ASSERT_TRUE(QDir().mkpath(root + "/swap/incoming"));
    ASSERT_TRUE(QDir().mkpath(root + "/swap/destination"));
    const QString log = root + "/sync.log";

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", PILO_SYNC_LOG_SHIM);
    environment.insert("PILO_SYNC_LOG", log);
    probe.setProcessEnvironment(environment);
    probe.start(PILO_SYNC_PROBE, {root, log});
    // Waits up to 60000 ms, 60 seconds, for the probe.
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(test::readTestFile(log)).split('\n');
    // The probe's first sync confirms that the log records every sync.
    ASSERT_EQ(lines.value(0), root + "/marker") << "the log sees every sync";

    for (const QString& copy : {root + "/ditto.app", root + "/copied.app"}) {
        SCOPED_TRACE(copy.toStdString());
        QStringList items = {copy};
        QDirIterator it(copy, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo item(it.next());
            // Symbolic links are left out of the list of items that must be synced.
            if (!item.isSymLink()) items << item.filePath();
        }
        // More than five items guards against an empty or missing copy passing vacuously.
        ASSERT_GT(items.size(), 5);
        for (const QString& item : items) EXPECT_TRUE(lines.contains(item)) << item.toStdString();
    }
    const qsizetype trashed = lines.indexOf(QRegularExpression("trash .*"));
    ASSERT_GE(trashed, 0);
    // Searching backwards from the trash line finds a sync of the installation folder that came
    // before it.
    const qsizetype installSynced = lines.lastIndexOf(root + "/apps", trashed);
    EXPECT_GE(installSynced, 0) << "the installation folder synced before the Trash";
    const qsizetype replaced = lines.indexOf("replaced");
    ASSERT_GE(replaced, 0);
    // The swap's parent folder must be synced before the replaced line.
    EXPECT_GE(lines.lastIndexOf(root + "/swap", replaced), 0) << "the swap's folder synced";
}

}  // namespace
}  // namespace pilo
