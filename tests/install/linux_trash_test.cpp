// The freedesktop.org Trash through Qt, in a throw-away home.
#include "platform/linux/linux_trash.h"
#include "bundle_maker.h"
#include "platform/error.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// HOME and XDG_DATA_HOME are pointed into a temporary home whose .local/share folder does not
// exist, so the Trash folders must be created under the data folder on first use; the previous
// values are put back at the end.
TEST(LinuxTrash, TrashesIntoTheDataFolderEvenBeforeItExists) {
    QTemporaryDir home;
    QTemporaryDir work;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The working directory is saved so it can be restored, then moved to an empty folder so that
    // a Trash wrongly placed relative to it would show up there.
    const QString oldCurrent = QDir::currentPath();
    const QString data = home.path() + QStringLiteral("/.local/share");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // Where Qt 6.4 would put it when the data folder is missing.
    QDir::setCurrent(work.path());

    const QString item = home.path() + QStringLiteral("/Desktop/墨舟.app");
    test::makeBundle(item);
    LinuxTrash trash;
    EXPECT_NO_THROW(trash.moveToTrash(item));
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_TRUE(
        QFileInfo::exists(data + QStringLiteral("/Trash/files/墨舟.app/Contents/Info.plist")));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/info/墨舟.app.trashinfo")));
    // A Trash laid out beside the current directory would have left a files folder in the work
    // folder.
    EXPECT_FALSE(QFileInfo::exists(work.path() + QStringLiteral("/files")));
    // The item is gone after the first move, so a second move must report an Error instead of
    // returning normally.
    EXPECT_THROW(trash.moveToTrash(item), Error);

    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
    // qgetenv gives a null array for an unset variable, so the variable is unset again rather than
    // restored with an empty value.
    if (oldData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldData);
    }
}

}  // namespace
}  // namespace pilo
