// The check of a downloaded package against its description.
#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/file_texts.h"
#include "platform/unique_fd.h"
#include "update/native_release.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pilo {

// The size is compared first, which is cheap. A failed stat or a wrong size returns false, while a
// file that exists but cannot be opened or read throws a fileError. The digest is then computed by
// reading the file in 1 MiB chunks.
bool validFile(const QString& path, const NativeRelease::File& file) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || info.st_size != file.size) return false;

    const UniqueFd descriptor(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    if (!descriptor) throw fileError(file_texts::kCannotRead, path, errno);
    crypto::Sha256 digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0) {
            // A read interrupted by a signal is retried rather than treated as an error.
            if (errno == EINTR) continue;
            throw fileError(file_texts::kCannotRead, path, errno);
        }
        if (count == 0) break;
        digest.update(QByteArrayView(buffer.constData(), count));
    }
    // QByteArray::toHex gives lowercase hex, and the comparison is exact and case-sensitive.
    return QString::fromLatin1(digest.finish().toHex()) == file.sha256;
}

}  // namespace pilo
