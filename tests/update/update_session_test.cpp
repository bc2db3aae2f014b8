/*
 * Checks that the editor text saved across an update is written owner-only on one line and read
 * back intact, and that UpdateSession::restoreAtLaunch returns that text at start-up. The launch
 * tests also check when it deletes the session file and when it writes a start marker. A marker is
 * written only when the arguments name a plan for this version and this bundle. SessionFolder
 * gives each test its own temporary folder holding a bundle, a session path and a plan path. The
 * parameterised table varies whether a session exists, which version the plan names and whether
 * the marker can be written.
 */
#include "update/update_session.h"

#include "update/native_update_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pilo::test {
namespace {

// Built fresh in every test, so no session file, plan or marker outlives the QTemporaryDir that
// holds them.
struct SessionFolder {
    SessionFolder() {
        QDir(folder.path()).mkpath("Applications/墨舟.app");
        bundle = QDir(folder.path()).filePath("Applications/墨舟.app");
        session = UpdateSession::path(folder.path());
        planPath = QDir(folder.path()).filePath("plan.json");
    }
    // Staged and backup paths are derived from the destination, e.g. "…/墨舟.app.staged"; the token
    // is what a confirmed start marker must carry back.
    void writePlan(const QString& version, const QString& destination) const {
        NativeUpdatePlan plan;
        plan.parentPID = 1;
        plan.version = version;
        plan.arch = "x86_64";
        plan.destination = destination;
        plan.staged = destination + ".staged";
        plan.backup = destination + ".backup";
        plan.envelope = "{}";
        plan.publicKey = QByteArray(32, '\x01');
        plan.token = "TOKEN-1";
        plan.write(planPath);
    }
    // The plan path given after the flag, which is how restoreAtLaunch finds the plan and its
    // marker.
    QStringList arguments() const { return {"--pilo-update-plan", planPath}; }

    QTemporaryDir folder;
    QString bundle;
    QString session;
    QString planPath;
};

TEST(UpdateSession, WrittenPrivateAndReadBack) {
    SessionFolder f;
    // The source contains a newline, yet the file must hold none, so the stored form encodes line
    // breaks instead of writing them raw.
    UpdateSession{"你好\n世界", "hello world"}.write(f.session);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(f.session).constData(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(f.session);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains('\n'));
    const auto read = UpdateSession::read(f.session);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, "你好\n世界");
    EXPECT_EQ(read->output, "hello world");
}

// One row: whether a session is saved, whether the plan names the running version, whether a
// marker is expected, and whether the marker write is made to fail.
struct LaunchCase {
    const char* name;
    bool withSession;
    bool planOfThisVersion;
    bool confirmed;
    // The start marker cannot be written.
    bool confirmationFails = false;
};

class UpdateSessionLaunch : public testing::TestWithParam<LaunchCase> {};

TEST_P(UpdateSessionLaunch, RestoresTheTextAndConfirmsOnlyItsOwnStart) {
    SessionFolder f;
    if (GetParam().withSession) UpdateSession{"原文", "output"}.write(f.session);
    // The running version passed below is "1.0.1", so "1.0.2" plays an old version started by a
    // rollback with a plan that is not its own.
    f.writePlan(GetParam().planOfThisVersion ? "1.0.1" : "1.0.2", f.bundle);
    if (GetParam().confirmationFails) {
        // A directory with a child at the marker path leaves no way to create a file there, so the
        // confirmation write fails.
        ASSERT_TRUE(QDir().mkpath(NativeUpdatePlan::startMarkerPath(f.planPath) + "/taken"));
    }
    const auto restored =
        UpdateSession::restoreAtLaunch(f.arguments(), f.session, f.bundle, "1.0.1");
    EXPECT_EQ(restored.has_value(), GetParam().withSession);
    if (restored) {
        EXPECT_EQ(restored->source, "原文");
    }
    // Kept for the old version the rollback brings back while this start is unconfirmed.
    EXPECT_EQ(QFileInfo::exists(f.session), GetParam().withSession && GetParam().confirmationFails);
    const QString marker = NativeUpdatePlan::startMarkerPath(f.planPath);
    // isFile rather than exists, because in the failing case a directory sits at the marker path.
    EXPECT_EQ(QFileInfo(marker).isFile(), GetParam().confirmed);
    if (GetParam().confirmed) {
        QFile file(marker);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const NativeUpdateStartMarker read = NativeUpdateStartMarker::decode(file.readAll());
        EXPECT_EQ(read.version, "1.0.1");
        EXPECT_EQ(read.token, "TOKEN-1");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateSessionLaunch,
                         testing::Values(LaunchCase{"NewVersion", true, true, true},
                                         LaunchCase{"NoSessionStillConfirms", false, true, true},
                                         LaunchCase{"RolledBackOldVersion", true, false, false},
                                         LaunchCase{"UnconfirmedStartKeepsTheText", true, true,
                                                    false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An update interrupted after the old version quit: the next ordinary start gets the text back
// (before its own automatic install saves the editor again), and confirms nothing.
TEST(UpdateSession, AnOrdinaryLaunchRestoresTheTextButConfirmsNothing) {
    // An empty argument list and the flag without a plan path both count as an ordinary launch.
    for (const QStringList& arguments : {QStringList{}, QStringList{"--pilo-update-plan"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        SessionFolder f;
        UpdateSession{"原文", "output"}.write(f.session);
        f.writePlan("1.0.1", f.bundle);
        const auto restored =
            UpdateSession::restoreAtLaunch(arguments, f.session, f.bundle, "1.0.1");
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->source, "原文");
        EXPECT_EQ(restored->output, "output");
        EXPECT_FALSE(QFileInfo::exists(f.session));
        EXPECT_FALSE(QFileInfo::exists(NativeUpdatePlan::startMarkerPath(f.planPath)));
        // The first call removed the session file, so a second launch has nothing to restore.
        EXPECT_FALSE(UpdateSession::restoreAtLaunch(arguments, f.session, f.bundle, "1.0.1"));
    }
}

TEST(UpdateSession, AnotherBundleIsNotConfirmed) {
    SessionFolder f;
    // The version matches but the plan's destination is another bundle, so this start must not be
    // confirmed.
    f.writePlan("1.0.1", QDir(f.folder.path()).filePath("Applications/其他.app"));
    UpdateSession::restoreAtLaunch(f.arguments(), f.session, f.bundle, "1.0.1");
    EXPECT_FALSE(QFileInfo::exists(NativeUpdatePlan::startMarkerPath(f.planPath)));
}

}  // namespace
}  // namespace pilo::test
