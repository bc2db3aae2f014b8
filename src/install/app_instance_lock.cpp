#include "install/app_instance_lock.h"

#include "platform/atomic_file.h"
#include "platform/file_errors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pilo {

namespace {

// Not following a link and checking owner and type keep another user from planting the file;
// close-on-exec keeps the lock out of the tools this process starts.
UniqueFd openLockFile(const QString& directory, const QString& path) {
    makeFolder(directory);
    UniqueFd file(::open(QFile::encodeName(path).constData(),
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
    : path_(directory + QLatin1Char('/') + fileName), lock_(openLockFile(directory, path_)) {}

bool AppInstanceLock::acquire() {
    const FileLock::Attempt attempt = lock_.tryLock();
    if (attempt.state == FileLock::State::held) return true;
    if (attempt.state == FileLock::State::busy) return false;
    throw fileLockingError(path_);
}

}  // namespace pilo
