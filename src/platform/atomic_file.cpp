/*
 * Writes a file by building it under a unique temporary name in its folder and renaming it over
 * the target, so readers see either the old or the new contents. TemporaryName deletes the
 * temporary on any throw until the rename succeeds. makeFolder creates the folder chain first.
 */
#include "platform/atomic_file.h"

#include "platform/error.h"
#include "platform/file_texts.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace pilo {

namespace {

// Owns the name of a temporary file until it is renamed into place.
class TemporaryName {
  public:
    explicit TemporaryName(QString path) : path_(std::move(path)) {}
    // An empty path means release was called, so nothing is unlinked.
    ~TemporaryName() {
        if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    void release() { path_.clear(); }

  private:
    QString path_;
};

void writeAll(int fd, const QByteArray& data, const QString& path) {
    const char* p = data.constData();
    qsizetype left = data.size();
    // write may take fewer bytes than asked. For 100 bytes, a first call that takes 60 leaves 40
    // for the next pass; EINTR retries without advancing.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fileError(file_texts::kCannotWrite, path, errno);
        }
        p += n;
        left -= n;
    }
}

}  // namespace

// Works on the cleaned absolute path and recurses to the parent first. Example: /a/b/c with only
// /a present creates /a/b, then /a/b/c. EEXIST is accepted because another process may have made
// the folder in the meantime.
void makeFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QFileInfo info(clean);
    if (info.isDir()) return;
    if (info.exists()) throw fileError(file_texts::kCannotCreateFolder, clean, ENOTDIR);
    const QString parent = info.path();
    if (parent != clean) makeFolder(parent);
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST) {
        throw fileError(file_texts::kCannotCreateFolder, clean, errno);
    }
}

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& tempPrefix,
                         FileDurability durability) {
    const bool synced = durability == FileDurability::synced;
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    makeFolder(folder);

    // The temporary sits in the target's own folder, so the rename stays on one file system.
    const QString tempPath = folder + QLatin1Char('/') + tempPrefix +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // O_EXCL together with O_NOFOLLOW never opens an existing file or link at this name.
    UniqueFd file(::open(QFile::encodeName(tempPath).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) throw fileError(file_texts::kCannotCreateFile, tempPath, errno);
    TemporaryName temp(tempPath);

    writeAll(file.get(), data, tempPath);
    // The creation mode is reduced by the umask; fchmod makes it exactly 0600.
    if (::fchmod(file.get(), 0600) != 0)
        throw fileError(file_texts::kCannotSetPermissions, tempPath, errno);
    if (synced && ::fsync(file.get()) != 0)
        throw fileError(file_texts::kCannotWrite, tempPath, errno);
    // close can report a write error, so its result is checked before the file is renamed into
    // place.
    if (file.close() != 0) throw fileError(file_texts::kCannotWrite, tempPath, errno);

    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    if (::rename(QFile::encodeName(tempPath).constData(), targetName.constData()) != 0) {
        throw fileError(QStringLiteral("无法替换文件"), target.absoluteFilePath(), errno);
    }
    // After the rename the temporary name is gone, and releasing it keeps the destructor from
    // unlinking anything.
    temp.release();
    if (!synced) return;
    // The rename carried the 0600 mode; a folder fsync makes the new name durable.
    const UniqueFd directory(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
}

}  // namespace pilo
