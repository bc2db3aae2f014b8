// The record of rolled-back updates: every text reads as a list of entries (none for anything
// but an array), each entry is matched without trouble, and the list as stored reads back alike.
#include "update/rolled_back_updates.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using pilo::RolledBackUpdates;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QJsonArray entries = RolledBackUpdates::decode(input);
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QString version = object.value(QStringLiteral("version")).toString();
        const QString sha256 = object.value(QStringLiteral("sha256")).toString();
        if (!RolledBackUpdates::matches(entry, version, sha256)) __builtin_trap();
        RolledBackUpdates::matches(entry, QStringLiteral("1.2.3"), sha256 + QLatin1Char('0'));
    }
    // What remembering an update writes.
    entries.append(QJsonObject{{"version", "9.9.9"}, {"sha256", QString(64, u'a')}});
    const QJsonArray stored =
        RolledBackUpdates::decode(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    if (stored.size() != entries.size() ||
        !RolledBackUpdates::matches(stored.last(), QStringLiteral("9.9.9"), QString(64, u'a')))
        __builtin_trap();
    return 0;
}
