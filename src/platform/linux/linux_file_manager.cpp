/*
 * File operations built on POSIX calls, with paths converted to the local 8-bit encoding. copyTree
 * walks a tree recursively: it re-creates links, copies regular files with their data synced to
 * disk, and creates folders as 0700, giving each the source's mode only after its contents are in.
 * moveItem and exchangeItems use renameat2, so a move never overwrites and a swap happens in one
 * step. Every failure becomes an exception from fileError that carries the path and the errno.
 */
#include "platform/linux/linux_file_manager.h"

#include "platform/error.h"
#include "platform/file_texts.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

namespace pilo {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}
QString fromNative(const QByteArray& path) {
    return QFile::decodeName(path);
}

// O_NOFOLLOW on both ends and O_EXCL on the target mean the copy follows no link and writes over
// no existing item; the file starts as 0600 and gets the source's mode only once fully written.
void copyFile(const QByteArray& from, const QByteArray& to, mode_t mode) {
    const UniqueFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) throw fileError(file_texts::kCannotRead, fromNative(from), errno);
    UniqueFd out(
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out) throw fileError(file_texts::kCannotCreateFile, fromNative(to), errno);
    char buffer[1 << 16];
    for (;;) {
        // Reads 64 KB at a time; a zero read is the end of the file, and EINTR retries the call.
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fileError(file_texts::kCannotRead, fromNative(from), errno);
        }
        // write may take fewer bytes than asked, so this loops until the whole chunk is out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw fileError(file_texts::kCannotWrite, fromNative(to), errno);
            }
            done += w;
        }
    }
    // On the disk before the copy is swapped in: after a power loss the installed bundle must
    // not hold truncated files.
    if (::fchmod(out.get(), mode & 07777) != 0 || ::fsync(out.get()) != 0 || out.close() != 0) {
        throw fileError(file_texts::kCannotWrite, fromNative(to), errno);
    }
}

// fsync on the folder itself makes its new entries durable, not only the files' data.
void syncFolder(const QByteArray& path) {
    const UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::fsync(folder.get()) != 0) {
        throw fileError(file_texts::kCannotWrite, fromNative(path), errno);
    }
}

void copyTree(const QByteArray& from, const QByteArray& to) {
    // lstat, not stat, so a symbolic link is copied as a link and not as the item it points to.
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        throw fileError(file_texts::kCannotRead, fromNative(from), errno);
    }
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(from.constData(), error);
        if (error) throw fileError(file_texts::kCannotRead, fromNative(from), error.value());
        // The new link holds the same target text, relative or absolute.
        if (::symlink(target.c_str(), to.constData()) != 0) {
            throw fileError(QStringLiteral("无法创建链接"), fromNative(to), errno);
        }
    } else if (S_ISREG(info.st_mode)) {
        copyFile(from, to, info.st_mode);
    } else if (S_ISDIR(info.st_mode)) {
        // Created 0700 so it stays private while it fills; the source's mode is applied only after
        // all entries are copied, so even a read-only source folder can be filled.
        if (::mkdir(to.constData(), 0700) != 0) {
            throw fileError(file_texts::kCannotCreateFolder, fromNative(to), errno);
        }
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(from.constData()), ::closedir);
        if (!dir) throw fileError(file_texts::kCannotRead, fromNative(from), errno);
        while (const dirent* entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") continue;
            copyTree(from + '/' + name, to + '/' + name);
        }
        if (::chmod(to.constData(), info.st_mode & 07777) != 0) {
            throw fileError(file_texts::kCannotSetPermissions, fromNative(to), errno);
        }
        // Each folder is synced after its children, so entries reach the disk from the bottom up.
        syncFolder(to);
    } else {
        // Devices, sockets and pipes are refused with ENOTSUP.
        throw fileError(QStringLiteral("无法拷贝"), fromNative(from), ENOTSUP);
    }
}

}  // namespace

bool LinuxFileManager::itemExists(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

bool LinuxFileManager::isWritableFolder(const QString& path) {
    struct stat info {};
    return ::stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(native(path).constData(), W_OK | X_OK) == 0;
}

// A folder owned by this user or by root that neither group nor others may write: mode 0755
// passes, 0775 does not.
bool LinuxFileManager::isGuardedFolder(const QString& path) {
    struct stat info {};
    return ::stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_uid == ::getuid() || info.st_uid == 0) && (info.st_mode & 022) == 0;
}

void LinuxFileManager::createFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(native(path).constData(), error);
    if (error) throw fileError(file_texts::kCannotCreateFolder, path, error.value());
}

void LinuxFileManager::copyItem(const QString& from, const QString& to) {
    copyTree(native(from), native(to));
}

void LinuxFileManager::moveItem(const QString& from, const QString& to) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    // With RENAME_NOREPLACE the call fails with EEXIST when the target exists, instead of
    // replacing it.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return;
    }
    // EINVAL and ENOSYS mean that the flag or the call is not supported; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) {
        throw fileError(QStringLiteral("无法移动"), from, errno);
    }
    // A file system without no-replace renames: check first, then rename.
    if (itemExists(to)) throw fileError(QStringLiteral("无法移动"), from, EEXIST);
    if (::rename(source.constData(), target.constData()) != 0) {
        throw fileError(QStringLiteral("无法移动"), from, errno);
    }
}

void LinuxFileManager::exchangeItems(const QString& first, const QString& second) {
    // Both items must exist; their names swap in one step, so each path names one of the two items
    // at every moment.
    if (::renameat2(AT_FDCWD, native(first).constData(), AT_FDCWD, native(second).constData(),
                    RENAME_EXCHANGE) != 0) {
        throw fileError(QStringLiteral("无法替换"), second, errno);
    }
}

void LinuxFileManager::syncFolder(const QString& path) {
    pilo::syncFolder(native(path));
}

void LinuxFileManager::removeItem(const QString& path) {
    std::error_code error;
    // Removes the whole tree below the path.
    std::filesystem::remove_all(native(path).constData(), error);
    if (error) throw fileError(QStringLiteral("无法删除"), path, error.value());
}

}  // namespace pilo
