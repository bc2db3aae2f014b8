#include "install/app_instance_lock.h"

#include "platform/atomic_file.h"
#include "platform/file_errors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pilo {

namespace {

// A folder another user can write to, or reach through a link of theirs, lets them delete or
// replace the lock file while it is held, and a second copy would start.
UniqueFd openSupportFolder(const QString& directory) {
    makeFolder(directory);
    UniqueFd folder(::open(QFile::encodeName(directory).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        throw writePermissionError(directory);
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
        throw writePermissionError(directory);
    }
    return folder;
}

// Opened inside the checked folder, not following a link, and checked for owner and type;
// close-on-exec keeps the lock out of the tools this process starts.
UniqueFd openLockFile(const QString& directory, const QString& fileName, const QString& path) {
    const UniqueFd folder = openSupportFolder(directory);
    UniqueFd file(::openat(folder.get(), QFile::encodeName(fileName).constData(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || info.st_uid != ::getuid() ||
        !S_ISREG(info.st_mode)) {
        throw writePermissionError(path);
    }
    ::fchmod(file.get(), 0600);
    return file;
}

}  // namespace

AppInstanceLock::AppInstanceLock(const QString& directory, const QString& fileName)
    : path_(directory + QLatin1Char('/') + fileName),
      lock_(openLockFile(directory, fileName, path_)) {}

bool AppInstanceLock::acquire() {
    const FileLock::Attempt attempt = lock_.tryLock();
    if (attempt.state == FileLock::State::held) return true;
    if (attempt.state == FileLock::State::busy) return false;
    throw fileLockingError(path_);
}

}  // namespace pilo
