/*
 * Reads what the app needs out of portal answer maps: a session handle, the shortcut names a bind
 * answer lists, and a screenshot file path. The stream operators marshal a PortalShortcut as a
 * (sa{sv}) structure for QtDBus, and the shortcut list is read back through them by qdbus_cast.
 */
#include "platform/linux/portal_answers.h"

#include <QDBusObjectPath>
#include <QUrl>

namespace pilo {

namespace {
const QString kShortcutListSignature = QStringLiteral("a(sa{sv})");
}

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
    // The handle may come as an object path or as a plain string; an object path whose path is
    // empty falls back to the variant's string form.
    return handle.canConvert<QDBusObjectPath>() &&
                   handle.value<QDBusObjectPath>().path() != QString()
               ? handle.value<QDBusObjectPath>().path()
               : handle.toString();
}

std::optional<QStringList> portalBoundShortcuts(uint response, const QVariantMap& results) {
    if (response != 0 || !results.contains(QStringLiteral("shortcuts"))) return std::nullopt;
    const QVariant list = results.value(QStringLiteral("shortcuts"));
    QStringList bound;
    // Read in another shape, the list takes libdbus past its data; a list that is not a list of
    // shortcuts names none of them.
    if (list.metaType() == QMetaType::fromType<QDBusArgument>() &&
        list.value<QDBusArgument>().currentSignature() != kShortcutListSignature) {
        return bound;
    }
    // qdbus_cast demarshals each (sa{sv}) entry through the operator>> above; only the identifiers
    // are kept.
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(list)) {
        bound.append(shortcut.id);
    }
    return bound;
}

std::optional<QString> portalScreenshotFile(const QVariantMap& results) {
    // A missing uri gives an empty QUrl, which is no local file, so the answer is nullopt.
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) return std::nullopt;
    return uri.toLocalFile();
}

}  // namespace pilo
