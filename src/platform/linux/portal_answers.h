#pragma once

#include <QDBusArgument>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What the desktop's portals answer on their request objects, read from the result maps as the
// bus hands them over: basic values as themselves, anything built of containers as a
// QDBusArgument to be read. Another process writes them, so nothing in them is trusted.
namespace pilo {

// One entry of the GlobalShortcuts portal's shortcut lists: an identifier and its properties,
// D-Bus type (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The session of a CreateSession answer; empty when the desktop refused or named none.
QString portalSessionHandle(uint response, const QVariantMap& results);

// The identifiers a successful BindShortcuts answer lists as bound; none when the answer has no
// list (then every shortcut sent was bound) or is no success. A list of any other D-Bus type than
// a(sa{sv}) lists none.
std::optional<QStringList> portalBoundShortcuts(uint response, const QVariantMap& results);

// The local file a Screenshot answer names; none when it names no local file.
std::optional<QString> portalScreenshotFile(const QVariantMap& results);

}  // namespace pilo

Q_DECLARE_METATYPE(pilo::PortalShortcut)
