#include "platform/linux/linux_running_apps.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// A real process started from a program copied into an apply folder, as the apply mode runs
// from its copy of the application.
TEST(LinuxRunningApps, SeesAProcessRunningFromInsideAFolder) {
    LinuxRunningApps apps;
    QTemporaryDir updates;
    const QString folder = updates.filePath(QStringLiteral("apply-x"));
    const QString sibling = updates.filePath(QStringLiteral("apply-x2"));
    ASSERT_TRUE(QDir().mkpath(folder + "/bin"));
    ASSERT_TRUE(QDir().mkpath(sibling));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    const QString program = folder + "/bin/sleep";
    ASSERT_TRUE(QFile::copy(sleep, program));
    QProcess process;
    process.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(process.waitForStarted());

    EXPECT_TRUE(apps.runsProgramFrom(folder));
    EXPECT_TRUE(apps.runsProgramFrom(folder + "/"));
    EXPECT_FALSE(apps.runsProgramFrom(sibling)) << "a name that merely starts alike";
    EXPECT_FALSE(apps.runsProgramFrom(updates.filePath(QStringLiteral("gone"))));

    process.kill();
    process.waitForFinished();
    EXPECT_FALSE(apps.runsProgramFrom(folder));
}

}  // namespace
}  // namespace pilo
