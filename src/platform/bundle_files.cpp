/*
 * Opens bundle items relative to an already open folder with O_NOFOLLOW and O_NONBLOCK, and checks
 * each item's type with fstat on the descriptor it got. readAll then reads the whole content up to
 * a size cap.
 */
#include "platform/bundle_files.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pilo::bundle_files {

namespace {

bool hasType(const UniqueFd& file, mode_t type) {
    struct stat info {};
    return file && ::fstat(file.get(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

}  // namespace

UniqueFd openFolder(int folder, const QByteArray& name) {
    // A failed earlier open passes -1 here, so chained opens simply yield none.
    if (folder < 0 && folder != AT_FDCWD) return {};
    UniqueFd opened(::openat(folder, name.constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!hasType(opened, S_IFDIR)) return {};
    return opened;
}

UniqueFd openRegularFile(int folder, const QByteArray& name) {
    if (folder < 0 && folder != AT_FDCWD) return {};
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer; the type is checked on
    // the descriptor, so nothing can be swapped in between.
    UniqueFd opened(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!hasType(opened, S_IFREG)) return {};
    return opened;
}

std::optional<QByteArray> readAll(int file, qint64 maxBytes) {
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file, buffer, sizeof buffer);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // The cap is checked before appending: with maxBytes at 1 MiB, a file of exactly 1 MiB is
        // read and one byte more gives none. An empty file gives an empty array, not none.
        if (bytes.size() + n > maxBytes) return std::nullopt;
        bytes.append(buffer, n);
    }
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
    const UniqueFd file = openRegularFile(AT_FDCWD, QFile::encodeName(path));
    if (!file) return std::nullopt;
    return readAll(file.get(), maxBytes);
}

}  // namespace pilo::bundle_files
