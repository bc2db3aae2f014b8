/*
 * Copies a folder tree with POSIX *at calls: copyTreePreserving opens the two root folders, and
 * Copier walks the entries recursively, sending each by its own (unfollowed) type to the file,
 * link or folder copy. Every new item is created exclusively and owner-only, filled, then given
 * the source's permission bits and times. A folder's mode and times are set only after its
 * entries, since adding them changes both. Any failure throws a file error that names the source
 * path, root plus relative path.
 */
#include "platform/tree_copy.h"

#include "platform/error.h"
#include "platform/file_texts.h"
#include "platform/unique_fd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace pilo {

namespace {

// Every step works on descriptors of folders already opened without following links, so a link
// swapped into the source on the way cannot lead the copy elsewhere.
struct Copier {
    // The source root as the caller gave it; fail() appends the relative path to it for the
    // message.
    QString root;

    [[noreturn]] void fail(const QString& operation, const QByteArray& relative, int error) const {
        throw fileError(operation, root + QLatin1Char('/') + QFile::decodeName(relative), error);
    }

    void copyFile(int fromFolder, int toFolder, const QByteArray& name, const QByteArray& relative,
                  const struct stat& info) const {
        // O_NONBLOCK keeps the open from hanging if the name was swapped for a FIFO after fstatat;
        // the fstat on the opened descriptor then refuses anything that is not a regular file.
        const UniqueFd in(
            ::openat(fromFolder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!in || ::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            // ENOTSUP when the open succeeded but the item is not a regular file, otherwise the
            // errno of the failed open or fstat.
            fail(file_texts::kCannotRead, relative, in ? ENOTSUP : errno);
        }
        // O_EXCL fails when the name already exists in the target, so nothing present is
        // overwritten; 0600 keeps the file private until fchmod gives it the source's bits.
        UniqueFd out(::openat(toFolder, name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) fail(file_texts::kCannotCreateFile, relative, errno);
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(file_texts::kCannotRead, relative, errno);
            }
            // write may take fewer bytes than asked, so this repeats until all n bytes of the
            // chunk are written, retrying after EINTR.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w =
                    ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    fail(file_texts::kCannotWrite, relative, errno);
                }
                done += w;
            }
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        // On the disk before the copy is swapped in: after a power loss the installed bundle
        // must not hold truncated files.
        if (::fchmod(out.get(), info.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0 ||
            ::fsync(out.get()) != 0 || out.close() != 0) {
            fail(file_texts::kCannotWrite, relative, errno);
        }
    }

    void copyLink(int fromFolder, int toFolder, const QByteArray& name, const QByteArray& relative,
                  const struct stat& info) const {
        // A link's st_size is its target's length; the extra byte lets a target that grew
        // meanwhile show up as a full buffer, which is refused rather than cut short. A 10-byte
        // target fills 10 of 11 bytes.
        QByteArray target(static_cast<qsizetype>(info.st_size) + 1, '\0');
        const ssize_t length =
            ::readlinkat(fromFolder, name.constData(), target.data(), target.size());
        if (length < 0 || length >= target.size()) fail(file_texts::kCannotRead, relative, errno);
        // readlinkat does not terminate the text; truncating to length keeps exactly the target's
        // bytes.
        target.truncate(length);
        if (::symlinkat(target.constData(), toFolder, name.constData()) != 0) {
            fail(QStringLiteral("无法创建链接"), relative, errno);
        }
        // AT_SYMLINK_NOFOLLOW puts the times on the link itself, not on what it points to.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(toFolder, name.constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    // Copies the folder's entries; its own mode and time are set by the caller afterwards, since
    // creating the entries changes the time and a read-only mode would refuse them.
    void copyEntries(int fromFolder, int toFolder, const QByteArray& relative) const {
        // fdopendir takes over its descriptor and closedir closes it, so a duplicate is listed and
        // fromFolder stays open for each entry's openat calls.
        const int listing = ::dup(fromFolder);
        if (listing < 0) fail(file_texts::kCannotRead, relative, errno);
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
        if (!dir) {
            ::close(listing);
            fail(file_texts::kCannotRead, relative, errno);
        }
        // readdir answers null both at the end and on error; errno, cleared before each call,
        // tells the two apart.
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") continue;
            // The relative path gains one component per level, e.g. "a" then "a/b"; the root's own
            // entries get bare names.
            copyItem(fromFolder, toFolder, name, relative.isEmpty() ? name : relative + '/' + name);
            errno = 0;
        }
        if (errno != 0) fail(file_texts::kCannotRead, relative, errno);
    }

    void copyFolder(int fromFolder, int toFolder, const QByteArray& name,
                    const QByteArray& relative, const struct stat& info) const {
        // Opened before anything is created, so a source that is not a folder, or has become a
        // link, fails without leaving a new folder.
        const UniqueFd from(::openat(fromFolder, name.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from) fail(file_texts::kCannotRead, relative, errno);
        // Created owner-only and writable so its entries can be added; the source's mode follows
        // after copyEntries.
        if (::mkdirat(toFolder, name.constData(), 0700) != 0) {
            fail(file_texts::kCannotCreateFolder, relative, errno);
        }
        // Reopened by name with O_NOFOLLOW, so a link put in its place is refused.
        const UniqueFd to(
            ::openat(toFolder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to) fail(file_texts::kCannotCreateFolder, relative, errno);
        copyEntries(from.get(), to.get(), relative);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::fchmod(to.get(), info.st_mode & 07777) != 0 || ::futimens(to.get(), times) != 0) {
            fail(file_texts::kCannotSetPermissions, relative, errno);
        }
        // The folder's entries, so that its files are found after a power loss.
        if (::fsync(to.get()) != 0) fail(file_texts::kCannotWrite, relative, errno);
    }

    void copyItem(int fromFolder, int toFolder, const QByteArray& name,
                  const QByteArray& relative) const {
        struct stat info {};
        if (::fstatat(fromFolder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(file_texts::kCannotRead, relative, errno);
        }
        if (S_ISREG(info.st_mode)) {
            copyFile(fromFolder, toFolder, name, relative, info);
        } else if (S_ISLNK(info.st_mode)) {
            copyLink(fromFolder, toFolder, name, relative, info);
        } else if (S_ISDIR(info.st_mode)) {
            copyFolder(fromFolder, toFolder, name, relative, info);
        } else {
            fail(QStringLiteral("无法拷贝"), relative, ENOTSUP);
        }
    }
};

}  // namespace

void copyTreePreserving(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    // The tree's root may be reached through a link (an installed bundle in a linked folder);
    // nothing inside it is followed.
    if (::stat(source.constData(), &info) != 0) {
        throw fileError(file_texts::kCannotRead, from, errno);
    }
    if (!S_ISDIR(info.st_mode)) throw fileError(QStringLiteral("无法拷贝"), from, ENOTDIR);
    // Unlike the inner folders, the root is opened following links, matching the stat above.
    const UniqueFd sourceFolder(::open(source.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceFolder) throw fileError(file_texts::kCannotRead, from, errno);
    // mkdir fails when to already exists, so the copy always goes to a new path.
    if (::mkdir(target.constData(), 0700) != 0) {
        throw fileError(file_texts::kCannotCreateFolder, to, errno);
    }
    const UniqueFd targetFolder(
        ::open(target.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!targetFolder) throw fileError(file_texts::kCannotCreateFolder, to, errno);
    const Copier copier{from};
    copier.copyEntries(sourceFolder.get(), targetFolder.get(), {});
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // As for inner folders: the root's bits and times go on after its entries, then fsync stores
    // its listing.
    if (::fchmod(targetFolder.get(), info.st_mode & 07777) != 0 ||
        ::futimens(targetFolder.get(), times) != 0) {
        throw fileError(file_texts::kCannotSetPermissions, to, errno);
    }
    if (::fsync(targetFolder.get()) != 0) throw fileError(file_texts::kCannotWrite, to, errno);
}

}  // namespace pilo
