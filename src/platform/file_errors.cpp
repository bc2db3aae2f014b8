/*
 * Builds the three file errors that callers tell apart by code, all in the Cocoa domain, each with
 * a Chinese message naming the file.
 */
#include "platform/file_errors.h"

#include <QFileInfo>

namespace pilo {

namespace {
// Keeps only the last path component, so no message shows the folder; a path ending in a slash
// gives an empty name.
QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}
}  // namespace

Error writePermissionError(const QString& path) {
    return Error(kCocoaErrorDomain, kFileWriteNoPermissionError,
                 QStringLiteral("未能存储文件“%1”，因为你没有权限。").arg(nameOf(path)));
}

Error fileLockingError(const QString& path) {
    return Error(kCocoaErrorDomain, kFileLockingError,
                 QStringLiteral("未能锁定文件“%1”。").arg(nameOf(path)));
}

Error corruptFileError(const QString& path) {
    return Error(kCocoaErrorDomain, kFileReadCorruptFileError,
                 QStringLiteral("未能打开文件“%1”，因为它的格式不正确。").arg(nameOf(path)));
}

}  // namespace pilo
