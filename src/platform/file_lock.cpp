/*
 * Wraps flock on the owned descriptor: one exclusive attempt that never waits, reported as held,
 * busy or failed, plus release.
 */
#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace pilo {

FileLock::Attempt FileLock::tryLock() {
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) == 0) return {State::held};
    if (errno == EWOULDBLOCK) return {State::busy};
    return {State::failed, errno};
}

void FileLock::unlock() {
    if (file_) ::flock(file_.get(), LOCK_UN);
}

}  // namespace pilo
