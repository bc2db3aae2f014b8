#include "install/app_instance_lock.h"

#include "platform/atomic_file.h"
#include "platform/file_errors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pilo {

AppInstanceLock::AppInstanceLock(const QString& directory, const QString& fileName)
    : path_(directory + QLatin1Char('/') + fileName) {
    makeFolder(directory);
    // Not following a link and checking owner and type keep another user from planting the
    // file; close-on-exec keeps the lock out of the tools this process starts.
    descriptor_ = ::open(QFile::encodeName(path_).constData(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info {};
    if (descriptor_ >= 0 && ::fstat(descriptor_, &info) == 0 && info.st_uid == ::getuid() &&
        S_ISREG(info.st_mode)) {
        ::fchmod(descriptor_, 0600);
        return;
    }
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    throw writePermissionError(path_);
}

AppInstanceLock::~AppInstanceLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool AppInstanceLock::acquire() {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    throw fileLockingError(path_);
}

}  // namespace pilo
