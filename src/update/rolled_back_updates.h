#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace pilo {

// Updates whose new version did not confirm its start and were rolled back, by version and
// package digest, in "rolled-back-updates.json" of the support folder. Installing one of them
// again automatically would roll back again at every start; the user may still install it.
struct RolledBackUpdates {
    RolledBackUpdates() = delete;

    static QString path(const QString& supportFolder);
    // An unreadable record counts as empty.
    static bool contains(const QString& supportFolder, const QString& version,
                         const QString& sha256);
    // Throws Error when the record cannot be written.
    static void remember(const QString& supportFolder, const QString& version,
                         const QString& sha256);
    static void forget(const QString& supportFolder, const QString& version, const QString& sha256);

    // The record's entries from its text: anything but a JSON array reads as none.
    static QJsonArray decode(const QByteArray& record);
    // Whether an entry of the record names this update.
    static bool matches(const QJsonValue& entry, const QString& version, const QString& sha256);
};

}  // namespace pilo
