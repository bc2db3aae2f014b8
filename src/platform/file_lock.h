#pragma once

#include "platform/unique_fd.h"

namespace pilo {

// An exclusive advisory lock (flock) on an open file. The lock belongs to the open file
// description, so it lasts until unlock() or until this object closes the descriptor, and any
// other open() of the same file, in this process or another, is refused while it is held.
class FileLock {
  public:
    enum class State { held, busy, failed };
    struct Attempt {
        State state;
        int error = 0;  // errno when failed
    };

    explicit FileLock(UniqueFd file) noexcept : file_(std::move(file)) {}

    // One attempt that never waits: held (also when this object already held it), busy when
    // another open file description holds it, failed with errno otherwise.
    Attempt tryLock();
    void unlock();

    const UniqueFd& file() const noexcept { return file_; }

  private:
    UniqueFd file_;
};

}  // namespace pilo
