#include "platform/linux/linux_trash.h"

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/support_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace pilo {

namespace {

// A trashed item lies in ".../Trash/files", ".../.Trash-UID/files" or ".../.Trash/UID/files".
bool isInsideTrash(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return false;
    const QDir files = QFileInfo(path).absoluteDir();
    if (files.dirName() != QLatin1String("files")) return false;
    QDir top = files;
    if (!top.cdUp()) return false;
    const QString name = top.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-"))) return true;
    return top.cdUp() && top.dirName() == QLatin1String(".Trash");
}

Error trashError(const QString& path) {
    return Error(QStringLiteral("PiloTrash"), 1,
                 QStringLiteral("无法将“%1”移到废纸篓。").arg(QFileInfo(path).fileName()));
}

}  // namespace

void LinuxTrash::moveToTrash(const QString& path) {
    // Qt 6.4 trashes into "./files" under the working folder when the data folder is missing.
    makeFolder(userDataFolderPath());
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed)) throw trashError(path);
    if (!isInsideTrash(trashed)) {
        std::rename(QFile::encodeName(trashed).constData(), QFile::encodeName(path).constData());
        throw trashError(path);
    }
}

}  // namespace pilo
