/*
 * Keeps a JSON array of {version, sha256} objects in the support folder. Reading is capped at 1
 * MiB, and a record that cannot be read or is not an array counts as empty. remember adds an entry
 * only when it is not already present and then drops the oldest entries beyond 50. forget rewrites
 * the record without the matching entries and ignores write errors. Every write first creates the
 * folder and then replaces the file atomically.
 */
#include "update/rolled_back_updates.h"

#include "platform/atomic_file.h"
#include "platform/bundle_files.h"
#include "platform/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pilo {

namespace {

constexpr qint64 kMaxRecordBytes = 1 << 20;
// Enough for any real history; the oldest entries go first.
constexpr qsizetype kMaxEntries = 50;

QJsonArray entries(const QString& supportFolder) {
    const auto bytes =
        bundle_files::readRegularFile(RolledBackUpdates::path(supportFolder), kMaxRecordBytes);
    // When the record cannot be read, there are no entries, so contains returns false and remember
    // starts a new list.
    if (!bytes) return {};
    return RolledBackUpdates::decode(*bytes);
}

void store(const QString& supportFolder, const QJsonArray& list) {
    makeFolder(supportFolder);
    writeFileAtomically(RolledBackUpdates::path(supportFolder),
                        QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace

QJsonArray RolledBackUpdates::decode(const QByteArray& record) {
    const QJsonDocument document = QJsonDocument::fromJson(record);
    // Invalid JSON and any top-level value other than an array both decode to an empty list.
    return document.isArray() ? document.array() : QJsonArray();
}

bool RolledBackUpdates::matches(const QJsonValue& entry, const QString& version,
                                const QString& sha256) {
    const QJsonObject object = entry.toObject();
    // An entry matches only when both the version and the digest are equal.
    return object.value(QStringLiteral("version")).toString() == version &&
           object.value(QStringLiteral("sha256")).toString() == sha256;
}

QString RolledBackUpdates::path(const QString& supportFolder) {
    return supportFolder + QStringLiteral("/rolled-back-updates.json");
}

bool RolledBackUpdates::contains(const QString& supportFolder, const QString& version,
                                 const QString& sha256) {
    for (const QJsonValue& entry : entries(supportFolder)) {
        if (matches(entry, version, sha256)) return true;
    }
    return false;
}

void RolledBackUpdates::remember(const QString& supportFolder, const QString& version,
                                 const QString& sha256) {
    // This check keeps the record free of duplicates; it reads the file once here and once more
    // just below.
    if (contains(supportFolder, version, sha256)) return;
    QJsonArray list = entries(supportFolder);
    list.append(QJsonObject{{"version", version}, {"sha256", sha256}});
    while (list.size() > kMaxEntries) list.removeFirst();
    store(supportFolder, list);
}

void RolledBackUpdates::forget(const QString& supportFolder, const QString& version,
                               const QString& sha256) {
    QJsonArray list = entries(supportFolder);
    QJsonArray kept;
    for (const QJsonValue& entry : list) {
        if (!matches(entry, version, sha256)) kept.append(entry);
    }
    // When nothing matched, the record is left as it is and nothing is written.
    if (kept.size() == list.size()) return;
    try {
        store(supportFolder, kept);
    } catch (const Error&) {
        // The user's install goes on; the entry only makes automatic installs skip it.
    }
}

}  // namespace pilo
