#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pilo {

// The user's applications-menu entry for an installed bundle (freedesktop.org desktop entry).
struct DesktopEntry {
    DesktopEntry() = delete;

    // The key that names the bundle an entry of ours starts.
    static const QString bundleKey;

    // The entry's text; nothing when the bundle path cannot be written into an entry.
    static std::optional<QByteArray> contents(const QString& bundlePath);
    // Writes folder/fileName to start the bundle, with its name and icon. Throws Error; a
    // bundle path that cannot be written into an entry writes nothing.
    static void write(const QString& folder, const QString& fileName, const QString& bundlePath);
    // Removes the entries of ours whose bundle is no longer a copy of this application.
    static void removeStale(const QString& folder);
};

}  // namespace pilo
