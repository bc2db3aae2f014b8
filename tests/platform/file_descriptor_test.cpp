// The descriptor owner and the file lock on real files.
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace pilo {
namespace {

// errno is cleared first so a stale EBADF cannot count; a later open may reuse the number, so each
// check must come before any new open.
bool isClosed(int fd) {
    errno = 0;
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

class Descriptors : public ::testing::Test {
  protected:
    // Each call makes a separate open file description of the same file; O_CREAT makes the first
    // call create it.
    UniqueFd open() const {
        return UniqueFd(
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }
    QTemporaryDir dir;
    // dir is declared first, so it exists before path is built from it.
    QString path = dir.path() + QStringLiteral("/file");
};

TEST_F(Descriptors, TheOwnerClosesWhenItEndsOrIsReplaced) {
    int destroyed = -1;
    {
        const UniqueFd file = open();
        ASSERT_TRUE(file);
        destroyed = file.get();
    }
    EXPECT_TRUE(isClosed(destroyed));

    UniqueFd target = open();
    UniqueFd source = open();
    const int replaced = target.get();
    const int moved = source.get();
    // Move assignment must close the target's old descriptor and leave the source empty.
    target = std::move(source);
    EXPECT_TRUE(isClosed(replaced));
    EXPECT_FALSE(source);
    EXPECT_EQ(target.get(), moved);
    EXPECT_FALSE(isClosed(moved));

    // reset adopts a raw number released from a temporary and closes the one it held.
    target.reset(open().release());
    EXPECT_TRUE(isClosed(moved));
}

TEST_F(Descriptors, ReleaseHandsOverAndCloseAnswersTheResult) {
    UniqueFd file = open();
    const int released = file.release();
    EXPECT_FALSE(file);
    EXPECT_FALSE(isClosed(released));
    file.reset(released);
    // close returns the result of the system close and leaves the owner empty; on an empty owner
    // it returns 0.
    EXPECT_EQ(file.close(), 0);
    EXPECT_TRUE(isClosed(released));
    EXPECT_FALSE(file);
    EXPECT_EQ(file.close(), 0) << "nothing left to close";

    // A number no descriptor can have: close fails and says why.
    UniqueFd bogus(std::numeric_limits<int>::max());
    // The failing close reports -1 and leaves EBADF in errno for the caller.
    EXPECT_EQ(bogus.close(), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Descriptors, ALockKeepsOutOtherOpenFileDescriptionsUntilReleased) {
    // The lock must be released both by an explicit unlock and by destroying the FileLock that
    // holds it.
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closed" : "unlocked");
        auto first = std::make_unique<FileLock>(open());
        // A second, separately opened descriptor of the same file, so the two locks conflict.
        FileLock second(open());
        ASSERT_EQ(first->tryLock().state, FileLock::State::held);
        // Taking the lock again through the holder reports held, not busy.
        EXPECT_EQ(first->tryLock().state, FileLock::State::held) << "holding it again";
        EXPECT_EQ(second.tryLock().state, FileLock::State::busy);
        if (byClosing) {
            first.reset();
        } else {
            first->unlock();
        }
        EXPECT_EQ(second.tryLock().state, FileLock::State::held);
    }
}

TEST(FileLock, ANonDescriptorFailsWithItsErrno) {
    // An empty UniqueFd has no descriptor, so the attempt fails and carries EBADF.
    FileLock lock{UniqueFd()};
    const FileLock::Attempt attempt = lock.tryLock();
    EXPECT_EQ(attempt.state, FileLock::State::failed);
    EXPECT_EQ(attempt.error, EBADF);
}

}  // namespace
}  // namespace pilo
