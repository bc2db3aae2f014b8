#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pilo {

// The user's applications-menu entry for an installed bundle (freedesktop.org desktop entry).
struct DesktopEntry {
    DesktopEntry() = delete;

    // The keys that name the bundle an entry of ours starts and that bundle's identifier.
    static const QString bundleKey;
    static const QString identifierKey;

    // The entry's text; nothing when the bundle path cannot be written into an entry (a control
    // character or a '%' in it).
    static std::optional<QByteArray> contents(const QString& bundlePath);
    // Writes folder/fileName to start the bundle, with its name and icon. Throws Error; a
    // bundle path that cannot be written into an entry writes nothing.
    static void write(const QString& folder, const QString& fileName, const QString& bundlePath);
    // Removes the entries of this application (not those of its sibling applications) whose
    // bundle is no longer a copy of it.
    static void removeStale(const QString& folder);
};

}  // namespace pilo
