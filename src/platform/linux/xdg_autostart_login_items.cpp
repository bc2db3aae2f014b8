/*
 * Keeps the login item as one desktop entry in the given folder. status reads the entry with a 64
 * KiB cap and reports it enabled unless it is absent, unreadable or carries Hidden=true.
 * registerMainApp builds the entry text from the bundle path, creates the folder and writes the
 * entry atomically. unregisterMainApp deletes it.
 */
#include "platform/linux/xdg_autostart_login_items.h"

#include "platform/atomic_file.h"
#include "platform/bundle_files.h"
#include "platform/desktop_entry_text.h"
#include "platform/error.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

namespace pilo {

namespace {

constexpr qint64 kMaxEntryBytes = 64 * 1024;

// Desktops switch an entry off by writing Hidden=true into the user's copy.
bool hiddenEntry(const QByteArray& data) {
    return desktop_entry_text::mainGroupValue(data, QStringLiteral("Hidden")) ==
           QLatin1String("true");
}

}  // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(QString folder, std::function<QString()> bundlePath)
    : folder_(std::move(folder)), bundlePath_(std::move(bundlePath)) {}

QString XdgAutostartLoginItems::userAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString XdgAutostartLoginItems::entryPath() const {
    return folder_ + QLatin1Char('/') + kEntryName;
}

LoginItems::Status XdgAutostartLoginItems::status() const {
    const auto data = bundle_files::readRegularFile(entryPath(), kMaxEntryBytes);
    // A hidden entry reads as not registered even though the file exists.
    if (!data || hiddenEntry(*data)) return Status::notRegistered;
    return Status::enabled;
}

void XdgAutostartLoginItems::registerMainApp() {
    const QString bundle = bundlePath_();
    const auto contents = desktop_entry_text::forBundle(bundle);
    // forBundle gives no text for some bundle paths, and then nothing is written.
    if (!contents) {
        throw Error(QStringLiteral("PiloLoginItem"), 1,
                    QStringLiteral("墨舟所在的路径无法写入自动启动项。"));
    }
    makeFolder(folder_);
    writeFileAtomically(entryPath(), *contents);
}

void XdgAutostartLoginItems::unregisterMainApp() {
    const QByteArray path = QFile::encodeName(entryPath());
    // A missing entry is no failure, so unregistering an item that was never registered succeeds.
    if (std::remove(path.constData()) != 0 && errno != ENOENT) {
        throw fileError(QStringLiteral("无法删除"), entryPath(), errno);
    }
}

}  // namespace pilo
