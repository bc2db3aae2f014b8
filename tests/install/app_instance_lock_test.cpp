// The instance lock on real files, against real other processes.
#include "install/app_instance_lock.h"
#include "platform/file_errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace pilo {
namespace {

// lstat reports a link's own mode rather than its target's. The mask keeps only the permission and
// special bits. A failed call gives 0, which matches none of the modes the tests expect.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

class InstanceLock : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // The support folder does not exist yet, so the lock has to create both levels.
    QString folder = dir.path() + QStringLiteral("/support/PiloZovizadud");
    QString lockPath = folder + QStringLiteral("/single-instance.lock");
};

TEST_F(InstanceLock, CreatesThePrivateFolderAndFile) {
    AppInstanceLock lock(folder);
    // The constructor only creates and opens the file; acquire takes the lock separately, and the
    // file stays empty.
    EXPECT_GE(lock.descriptor(), 0);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(lockPath), 0600u);
    EXPECT_TRUE(lock.acquire());
    EXPECT_EQ(QFileInfo(lockPath).size(), 0);
}

TEST_F(InstanceLock, AnExistingFileOfTheUserBecomesPrivate) {
    QDir().mkpath(folder);
    QFile file(lockPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(lockPath).constData(), 0644);
    AppInstanceLock lock(folder);
    // A file the user already owns with mode 0644 is narrowed to 0600.
    EXPECT_EQ(modeOf(lockPath), 0600u);
}

TEST_F(InstanceLock, ALinkOrAFolderAtTheLockPathIsRefused) {
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "folder");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (link) {
            ASSERT_TRUE(QFile::link(target, lockPath));
        } else {
            ASSERT_TRUE(QDir().mkpath(lockPath));
        }
        try {
            AppInstanceLock lock(folder);
            FAIL() << "created";
        } catch (const Error& error) {
            EXPECT_EQ(error.domain(), kCocoaErrorDomain);
            EXPECT_EQ(error.code(), kFileWriteNoPermissionError);
        }
        // The link's target is never created, so the refusal happens before anything is opened
        // through the link.
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(InstanceLock, OnlyTheUsersOwnFolderIsTrustedAndMadePrivate) {
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    struct Case {
        const char* name;
        std::function<QString()> prepare;  // the folder to use
        bool usable;
    };
    const Case cases[] = {
        {"own folder open to everyone",
         [this] {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
             return folder;
         },
         true},
        {"own folder readable by the group",
         [this] {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0750);
             return folder;
         },
         true},
        {"link to an own folder",
         [this, &elsewhere] {
             QDir().mkpath(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             QDir().mkpath(QFileInfo(folder).path());
             // The link points to a folder that is private and owned by the user, yet this case
             // must still be refused.
             QFile::link(elsewhere, folder);
             return folder;
         },
         false},
        {"folder of another user",
         [this]() -> QString {
             if (::getuid() != 0) return QStringLiteral("/usr");  // root's, as a stand-in
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             // Only root can hand the folder to another owner, so this branch runs only under
             // root.
             EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 4242, 4242), 0);
             return folder;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are cleared for each case so a folder or link left by the previous case
        // cannot carry over.
        QDir(dir.path() + QStringLiteral("/support")).removeRecursively();
        QDir(elsewhere).removeRecursively();
        const QString used = c.prepare();
        try {
            AppInstanceLock lock(used);
            EXPECT_TRUE(c.usable) << "created";
            EXPECT_TRUE(lock.acquire());
            EXPECT_EQ(modeOf(used), 0700u);
            EXPECT_EQ(modeOf(used + QStringLiteral("/single-instance.lock")), 0600u);
        } catch (const Error& error) {
            EXPECT_FALSE(c.usable) << error.localizedDescription().toStdString();
            EXPECT_EQ(error.domain(), kCocoaErrorDomain);
            EXPECT_EQ(error.code(), kFileWriteNoPermissionError);
            // A refusal leaves no lock file behind, either at the path or through a link.
            EXPECT_FALSE(QFileInfo::exists(used + QStringLiteral("/single-instance.lock")));
            EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/single-instance.lock")));
        }
    }
}

TEST_F(InstanceLock, AFolderThatCannotBeCreatedFailsWithTheFileSystemsError) {
    // A plain file stands where the support folder should go, so creating the folder fails.
    QFile file(dir.path() + QStringLiteral("/support"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        AppInstanceLock lock(folder);
        FAIL() << "created";
    } catch (const Error& error) {
        // The error here comes from the file system instead of the permission refusal used for
        // links and foreign folders.
        EXPECT_NE(error.domain(), kCocoaErrorDomain);
    }
}

TEST_F(InstanceLock, TwoObjectsOnOneFileExcludeEachOther) {
    auto first = std::make_unique<AppInstanceLock>(folder);
    AppInstanceLock second(folder);
    ASSERT_TRUE(first->acquire());
    // Two objects in the same process still exclude each other, and destroying the first one frees
    // the lock.
    EXPECT_FALSE(second.acquire());
    first.reset();
    EXPECT_TRUE(second.acquire());
}

TEST_F(InstanceLock, ALockHeldByAnotherProcessBlocksUntilThatProcessEnds) {
    AppInstanceLock lock(folder);
    QProcess holder;
    // flock -n takes the lock without waiting, echo reports that it holds the lock, and exec cat
    // keeps it held until its input closes.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-n"), lockPath, QStringLiteral("-c"),
                                           QStringLiteral("echo locked; exec cat")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "locked");
    EXPECT_FALSE(lock.acquire());
    // Closing cat's input ends the holder, and with it the lock.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(lock.acquire());
}

TEST_F(InstanceLock, ProcessesStartedWhileHoldingItDoNotKeepIt) {
    auto held = std::make_unique<AppInstanceLock>(folder);
    ASSERT_TRUE(held->acquire());
    QProcess child;
    child.start(QStringLiteral("cat"), QStringList());
    ASSERT_TRUE(child.waitForStarted(10000));
    // The child process is still running. The next acquire succeeding shows the child did not keep
    // the lock after held was destroyed.
    held.reset();
    AppInstanceLock next(folder);
    EXPECT_TRUE(next.acquire());
    child.closeWriteChannel();
    child.waitForFinished(10000);
}

}  // namespace
}  // namespace pilo
