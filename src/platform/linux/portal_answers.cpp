#include "platform/linux/portal_answers.h"

#include <QDBusObjectPath>
#include <QUrl>

namespace pilo {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QString portalSessionHandle(uint response, const QVariantMap& results) {
    if (response != 0) return {};
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    return handle.canConvert<QDBusObjectPath>() &&
                   handle.value<QDBusObjectPath>().path() != QString()
               ? handle.value<QDBusObjectPath>().path()
               : handle.toString();
}

std::optional<QStringList> portalBoundShortcuts(uint response, const QVariantMap& results) {
    if (response != 0 || !results.contains(QStringLiteral("shortcuts"))) return std::nullopt;
    QStringList bound;
    const auto list = qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
    for (const PortalShortcut& shortcut : list) bound.append(shortcut.id);
    return bound;
}

std::optional<QString> portalScreenshotFile(const QVariantMap& results) {
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) return std::nullopt;
    return uri.toLocalFile();
}

}  // namespace pilo
