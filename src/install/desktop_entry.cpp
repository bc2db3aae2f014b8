#include "install/desktop_entry.h"

#include "install/pilo_installation.h"
#include "install/pilo_running_apps.h"
#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/bundle_files.h"
#include "platform/desktop_entry_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pilo {

const QString DesktopEntry::bundleKey = desktop_entry_text::kBundleKey;
const QString DesktopEntry::identifierKey = desktop_entry_text::kIdentifierKey;

namespace {

constexpr qint64 kMaxEntryBytes = 64 * 1024;

using desktop_entry_text::unescapeValue;

// The keys of the main group that tell whose entry it is.
struct EntryOwner {
    std::optional<QString> bundle;
    std::optional<QString> identifier;
};

EntryOwner ownerOfEntry(const QString& path) {
    EntryOwner owner;
    // The folder is the user's, but anything can lie in it: a FIFO must not hang the launch.
    const auto data = bundle_files::readRegularFile(path, kMaxEntryBytes);
    if (!data) return owner;
    if (auto bundle = desktop_entry_text::mainGroupValue(*data, DesktopEntry::bundleKey)) {
        owner.bundle = unescapeValue(*bundle);
    }
    if (auto identifier = desktop_entry_text::mainGroupValue(*data, DesktopEntry::identifierKey)) {
        owner.identifier = unescapeValue(*identifier);
    }
    return owner;
}

// Sibling applications of the suite write the same keys for their own bundles. Entries written
// before the identifier key existed name a bundle that is always called like ours.
bool isOurs(const EntryOwner& owner) {
    if (!owner.bundle) return false;
    if (owner.identifier) return PiloRunningApps::bundleIDs.contains(*owner.identifier);
    return QFileInfo(*owner.bundle).fileName() == PiloInstallation::appName;
}

}  // namespace

std::optional<QByteArray> DesktopEntry::contents(const QString& bundlePath) {
    return desktop_entry_text::forBundle(bundlePath);
}

void DesktopEntry::write(const QString& folder, const QString& fileName,
                         const QString& bundlePath) {
    if (const auto data = contents(bundlePath)) {
        writeFileAtomically(folder + QLatin1Char('/') + fileName, *data);
    }
}

void DesktopEntry::removeStale(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
    for (const QFileInfo& entry : entries) {
        const EntryOwner owner = ownerOfEntry(entry.filePath());
        if (isOurs(owner) && !PiloInstallation::isPiloApp(*owner.bundle)) {
            QFile::remove(entry.filePath());
        }
    }
}

}  // namespace pilo
