// The apply mode as a real process: the copied helper of the development bundle swaps in a
// release cut by pilo-release and waits for the new version's start marker; the new version is
// a stand-in whose executable confirms its start like the real one will (or quits at once).
#include "codesign_public_key.h"
#include "common/test_paths.h"
#include "platform/bundle.h"
#include "platform/bundle_signature.h"
#include "update/rolled_back_updates.h"
#include "update/update_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace pilo {
namespace {

// The development bundle the build produced. It is the source of the installed old version and of
// the release cut below. In the rollback and headless tests it is also the apply mode's own
// executable.
const QString kBundle = pilo::test::bundleDir();

// Confirms its start with the plan's version and token, then stays a while.
const QByteArray kConfirmingExecutable =
    "#!/bin/sh\n"
    "[ \"$1\" = --pilo-update-plan ] || exit 1\n"
    "plan=$(cat \"$2\")\n"
    "token=$(printf '%s' \"$plan\" | sed -n 's/.*\"token\":\"\\([^\"]*\\)\".*/\\1/p')\n"
    "version=$(printf '%s' \"$plan\" | sed -n 's/.*\"version\":\"\\([^\"]*\\)\".*/\\1/p')\n"
    "printf '{\"version\":\"%s\",\"token\":\"%s\"}' \"$version\" \"$token\" > \"$2.started.tmp\"\n"
    "mv \"$2.started.tmp\" \"$2.started\"\n"
    "sleep 3\n";

// Returns the pid of a child that has already exited and been reaped. A plan carrying it names a
// parent the apply mode finds gone, so the mode does not wait for the parent to quit.
qint32 deadProcess() {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs no atexit handlers and flushes no stdio buffers
    // it inherited from the test process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // By this point waitpid has reaped the child, so the pid no longer names a live process of
    // this test.
    return child;
}

// A cut release: the path of the release file, the signed envelope read from latest.json, and the
// file entry that the envelope offers for the test architecture.
struct Release {
    QString image;
    QByteArray envelope;
    NativeRelease::File file;
};

// The development bundle with the stand-in executable, cut into a release of version 9.9.9.
Release cutRelease(test::UpdateWorld& world, const QByteArray& executable) {
    // The release is built from a copy of the development bundle under newbuild/, so the bundle
    // the tests install from is left untouched.
    const QString source = world.dir.filePath("newbuild/墨舟.app");
    QDir().mkpath(world.dir.filePath("newbuild"));
    NativeAutoUpdate::ditto(kBundle, source);
    const QString binary = Bundle(source).executablePath();
    QFile::remove(binary);
    test::writeTestFile(binary, executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The world signer's private key is written as unencrypted PEM (no cipher, no passphrase). The
    // release tool signs the envelope with it, and verify below checks the envelope with the
    // matching public key.
    const QString updateKey = world.dir.filePath("update.pem");
    {
        // The unique_ptr closes the file when the enclosing block ends. The key is therefore
        // flushed to disk before the release tool reads it.
        std::unique_ptr<FILE, int (*)(FILE*)> file(
            std::fopen(QFile::encodeName(updateKey).constData(), "wb"), std::fclose);
        PEM_write_PrivateKey(file.get(), world.signer.key.get(), nullptr, nullptr, 0, nullptr,
                             nullptr);
    }
    const QString out = world.dir.filePath("release");
    QProcess tool;
    // Forwarded channels put the tool's output in the test log. Nothing here reads that output.
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(
        pilo::test::releaseTool(),
        {"--bundle", source, "--version", "9.9.9", "--codesign-key", pilo::test::codesignKey(),
         "--update-key", updateKey, "--out", out, "--arch", test::kTestArch});
    // The release tool gets up to 120 s and must end with status 0. Both checks are EXPECTs, so
    // the function still returns a Release when the tool fails.
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0);
    Release release;
    release.envelope = test::readTestFile(out + "/latest.json");
    // The envelope is verified as the installed 1.0.0 on the test architecture would verify it. If
    // verification fails, file keeps its default value with an empty name, and the test's ASSERT
    // on that name stops early.
    const auto offered =
        NativeRelease::verify(release.envelope, world.signer.publicKey, "1.0.0", test::kTestArch);
    if (offered) release.file = offered->second;
    // The release file sits in the out folder under the name the envelope gives it.
    release.image = out + "/" + release.file.name;
    return release;
}

// Runs the real helper process against a world whose installed bundle is the development bundle.
class ApplyProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        // The apply mode needs a display, so without DISPLAY each test of this fixture is skipped.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "the apply mode needs a display";
        home = world.dir.filePath("home");
        QDir().mkpath(home + "/.local/share");
        // The installed old version: the development bundle, signed by the build's key.
        world.files.removeItem(world.installed);
        NativeAutoUpdate::ditto(kBundle, world.installed);
        // The support folder lies inside the fake home's XDG data folder, the same one the
        // helper's environment points at.
        world.environment.supportFolder = home + "/.local/share/PiloZovizadud";
        world.environment.bundleSigningKey = bundleSigningPublicKey().toByteArray();
    }

    // Stages the release and runs the helper's apply mode on it as the application would.
    int apply(const Release& release, QString* planPath) {
        *planPath = NativeAutoUpdate::stage(release.image, release.file, "9.9.9", release.envelope,
                                            world.signer.publicKey, test::kTestArch,
                                            UpdateOrigin::user, world.environment);
        // The staged plan gets a parent pid that is already dead, then is written back. Without
        // this the helper would wait for a parent that is still running.
        NativeUpdatePlan plan = NativeUpdatePlan::read(*planPath);
        plan.parentPID = deadProcess();
        plan.write(*planPath);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and XDG_DATA_HOME point into the temporary home. The old version's move to the
        // Trash therefore lands in home/.local/share/Trash, which the test inspects.
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        helper.setProcessEnvironment(environment);
        // The helper is the update-helper.app that staging placed beside the plan. Its executable
        // carries the same file name as the development bundle's executable.
        helper.start(QFileInfo(*planPath).absolutePath() + "/update-helper.app/Contents/MacOS/" +
                         QFileInfo(Bundle(kBundle).executablePath()).fileName(),
                     {"--apply-update", *planPath});
        // The helper gets 90 s. On timeout it is killed and reaped, and -1 is returned.
        if (!helper.waitForFinished(90000)) {
            helper.kill();
            helper.waitForFinished();
            return -1;
        }
        // A crash also gives -1, so only a normal exit can yield the expected status 0.
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    }

    test::UpdateWorld world;
    QString home;
};

TEST_F(ApplyProcess, SwapsInTheNewVersionThatConfirmsItsStart) {
    const Release release = cutRelease(world, kConfirmingExecutable);
    // An empty name means cutRelease could not verify the envelope, so staging would have nothing
    // to work on.
    ASSERT_FALSE(release.file.name.isEmpty());
    QString planPath;
    EXPECT_EQ(apply(release, &planPath), 0);
    EXPECT_EQ(Bundle(world.installed).infoString("CFBundleShortVersionString"), "9.9.9");
    EXPECT_EQ(test::readTestFile(Bundle(world.installed).executablePath()), kConfirmingExecutable);
    EXPECT_NO_THROW(
        NativeAutoUpdate::verifyApp(world.installed, "9.9.9", world.environment.bundleSigningKey));
    EXPECT_TRUE(QFileInfo::exists(NativeUpdatePlan::startMarkerPath(planPath)));
    // The old version went to the user's Trash; nothing stays beside the installed bundle.
    const QStringList trashed = QDir(home + "/.local/share/Trash/files")
                                    .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // Exactly one item in the Trash, named with the backup prefix: the displaced old bundle.
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(trashed[0].startsWith(".pilo-previous-"));
    EXPECT_EQ(world.strays(), QStringList());
}

}  // namespace
}  // namespace pilo

namespace pilo {
namespace {

// Signs a bundle with the private key that the build's codesign key file holds. The ASSERTs return
// early from this void function when the key cannot be opened or parsed.
void signWithBuildKey(const QString& bundle) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(pilo::test::codesignKey().toLocal8Bit().constData(), "rb"), std::fclose);
    ASSERT_TRUE(file);
    const crypto::Pkey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(key);
    // The signature is made over the bundle as it is on disk now, so this must follow any change
    // to the bundle's files.
    bundle_signature::sign(QFile::encodeName(bundle).toStdString(), *key);
}

// A new version that quits before confirming is rolled back at once, and the old version is
// started again with the plan; the apply mode itself runs from the development bundle.
TEST(ApplyProcessRollback, ANewVersionThatQuitsAtOnceIsRolledBackAtOnce) {
    // The apply mode runs from the development bundle and shows an alert, so a display is
    // required.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the apply mode needs a display";
    test::UpdateWorld world;
    const QString home = world.dir.filePath("home");
    QDir().mkpath(home + "/.local/share");
    world.environment.supportFolder = home + "/.local/share/PiloZovizadud";
    world.environment.bundleSigningKey = bundleSigningPublicKey().toByteArray();
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The old version records how it was started.
    const QString started = world.dir.filePath("old-started");
    // The old version's executable records its arguments in old-started. Its existence shows the
    // old version was started again, and its content shows how.
    test::writeTestFile(world.installed + "/Contents/MacOS/zovizadud",
                        "#!/bin/sh\necho \"$@\" > '" + started.toUtf8() + "'\n", executable);
    signWithBuildKey(world.installed);
    const test::Package package =
        world.package("9.9.9", {.sign = false}, [&executable](const QString& bundle) {
            test::writeTestFile(bundle + "/Contents/MacOS/zovizadud", "#!/bin/sh\nexit 0\n",
                                executable);
            signWithBuildKey(bundle);
        });
    const QString planPath = world.stage(package);
    NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
    // A dead parent, so the apply mode moves on without waiting.
    plan.parentPID = deadProcess();
    plan.write(planPath);

    QProcess applyMode;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    applyMode.setProcessEnvironment(environment);
    // Timed from just before the apply mode starts, so elapsed covers the whole rollback up to the
    // old version's restart.
    QElapsedTimer timer;
    timer.start();
    applyMode.start(Bundle(kBundle).executablePath(), {"--apply-update", planPath});
    ASSERT_TRUE(applyMode.waitForStarted());
    // It ends showing its alert; the old version's start is the last thing before it.
    while (!QFileInfo::exists(started) && timer.elapsed() < 25000) QThread::msleep(50);
    const qint64 elapsed = timer.elapsed();
    // The rollback ends with an alert the process waits on. A process still running after another
    // 500 ms is taken as showing that alert.
    const bool stillShowingAlert = !applyMode.waitForFinished(500);
    // Killed and reaped here, since the alert would otherwise keep it open.
    applyMode.kill();
    applyMode.waitForFinished();

    ASSERT_TRUE(QFileInfo::exists(started));
    // The new version exiting must be noticed well before any confirmation wait runs out; 15 s is
    // the bound checked.
    EXPECT_LT(elapsed, 15000) << "waited for the confirmation although the new version had quit";
    EXPECT_TRUE(stillShowingAlert) << "ended with " << applyMode.exitCode();
    // The old version must be started with --pilo-update-plan and the plan path, exactly as the
    // new version would have been.
    EXPECT_EQ(test::readTestFile(started), "--pilo-update-plan " + planPath.toUtf8() + "\n");
    EXPECT_EQ(world.installedVersion(), "1.0.0");
    EXPECT_TRUE(
        RolledBackUpdates::contains(world.environment.supportFolder, "9.9.9", package.file.sha256));
    EXPECT_EQ(world.strays(), QStringList());
}

// Without a display (a headless session, a display that went away) an unusable plan ends the
// apply mode with status 1 and its alert on standard error, not with an abort.
TEST(ApplyProcessHeadless, AnUnusablePlanWithoutADisplayExitsOneWithItsMessageOnStandardError) {
    // Runs without the DISPLAY check because these cases are meant to end without one.
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home + "/.local/share");
    const QString readable = dir.filePath("plan.json");
    // A plan file that exists and is readable but holds only a parentPID.
    test::writeTestFile(readable, "{\"parentPID\": 1}", QFile::ReadOwner | QFile::WriteOwner);
    const QString shared = dir.filePath("shared-plan.json");
    test::writeTestFile(shared, "{}", QFile::ReadOwner | QFile::WriteOwner);
    // A plan readable and writable by others; the apply mode must reject it with its own message.
    ASSERT_TRUE(QFile::setPermissions(
        shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    struct Case {
        const char* name;
        QString plan;
        // An empty value leaves DISPLAY unset. A non-empty value names a display that is not
        // expected to exist.
        QString display;  // empty: none set
        QString message;
    };
    const Case cases[] = {
        {"no plan, no display", dir.filePath("missing.json"), "", ""},
        {"undecodable plan, no display", readable, "", ""},
        {"plan others may write, no display", shared, "", "更新计划无效。"},
        {"plan others may write, display gone", shared, ":97", "更新计划无效。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess applyMode;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        // Every variable that could pick a display or platform plugin is removed, so only the
        // case's DISPLAY can reach the process.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("DISPLAY");
        if (!c.display.isEmpty()) environment.insert("DISPLAY", c.display);
        applyMode.setProcessEnvironment(environment);
        applyMode.start(Bundle(kBundle).executablePath(), {"--apply-update", c.plan});
        // Each case must end by itself within 30 s, with a normal exit and status 1.
        ASSERT_TRUE(applyMode.waitForFinished(30000));
        const QString errors = QString::fromUtf8(applyMode.readAllStandardError());
        EXPECT_EQ(applyMode.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(applyMode.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains("更新未完成")) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
    }
}

}  // namespace
}  // namespace pilo
