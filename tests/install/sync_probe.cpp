// Copies and swaps bundles the way installation and updates do, for a test that watches which
// files and folders reach the disk (through sync_log_shim) and when. Usage: sync_probe ROOT LOG
#include "install/pilo_installation.h"
#include "platform/error.h"
#include "platform/file_manager.h"
#include "platform/linux/linux_file_manager.h"
#include "platform/trash.h"
#include "platform/tree_copy.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

void note(const QString& log, const QByteArray& line) {
    QFile file(log);
    if (file.open(QIODevice::Append)) file.write(line + '\n');
}

// The Trash as a rename into a folder, noted in the log when it happens.
class NotingTrash : public pilo::Trash {
  public:
    NotingTrash(QString folder, QString log) : folder_(std::move(folder)), log_(std::move(log)) {}
    void moveToTrash(const QString& path) override {
        note(log_, "trash " + QFile::encodeName(path));
        QDir().mkpath(folder_);
        if (!QDir().rename(path, folder_ + QStringLiteral("/trashed"))) {
            throw pilo::Error(QStringLiteral("Test"), 1, path);
        }
    }

  private:
    QString folder_;
    QString log_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    const QString root = QFile::decodeName(argv[1]);
    const QString log = QFile::decodeName(argv[2]);
    try {
        // Shows that the log sees a sync at all.
        const pilo::UniqueFd marker(::open(QFile::encodeName(root + "/marker").constData(),
                                           O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ::fsync(marker.get());

        pilo::copyTreePreserving(root + "/source.app", root + "/ditto.app");
        pilo::LinuxFileManager files;
        files.copyItem(root + "/source.app", root + "/copied.app");
        NotingTrash trash(root + "/trash", log);
        pilo::PiloInstallation::replace(
            root + "/source.app", root + "/apps/" + pilo::PiloInstallation::appName,
            [](const QString&) {}, files, trash);
        pilo::replaceItem(files, root + "/swap/incoming", root + "/swap/destination",
                          root + "/swap/aside");
        note(log, "replaced");
    } catch (const pilo::Error& error) {
        std::fprintf(stderr, "%s\n", error.localizedDescription().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
