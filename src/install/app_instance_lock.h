#pragma once

#include "platform/file_lock.h"

#include <QString>

namespace pilo {

// An exclusive, non-blocking advisory lock on a file in a folder. The lock is held exactly as
// long as the descriptor is open; ending the object's life releases it, and so does the end of
// the process.
class AppInstanceLock {
  public:
    // Creates the folder (0700) and opens the lock file in it. An existing folder must be the
    // user's own and not a link; one that others may write to is made private (0700). Throws the
    // file system's error when the folder cannot be created, or the write-permission error when
    // the folder or the file cannot be used safely.
    explicit AppInstanceLock(const QString& directory,
                             const QString& fileName = QStringLiteral("single-instance.lock"));
    AppInstanceLock(const AppInstanceLock&) = delete;
    AppInstanceLock& operator=(const AppInstanceLock&) = delete;

    // True when the lock is now held, false when another open file description holds it.
    // Throws the file-locking error for any other failure.
    bool acquire();

    int descriptor() const { return lock_.file().get(); }
    const QString& path() const { return path_; }

  private:
    QString path_;
    FileLock lock_;
};

}  // namespace pilo
