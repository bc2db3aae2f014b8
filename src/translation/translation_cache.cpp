/*
 * Keeps translations in a hash keyed by a SHA-256 of the request, and writes the whole hash as one
 * JSON file after each change. Every get and put stamps its entry from a logical clock, and trim
 * evicts the smallest stamp until the count and the estimated size fit. A new service revision
 * empties the cache, and clear bumps a generation that makes put ignore results fetched before it.
 * bytes_ is kept equal to the sum of entrySize over all entries by adjusting it at every change.
 */
#include "translation/translation_cache.h"

#include "platform/atomic_file.h"
#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/unicode_text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pilo {

namespace {

// Loaded entries with more values than this are skipped.
constexpr qsizetype kMaxValues = 200;
// Revisions longer than this, counted by scalarCount, are not used.
constexpr qsizetype kMaxRevisionLength = 128;
// trim keeps the entry estimate this many bytes below maxBytes. The document's schema, scope and
// revision fields are not part of that estimate.
constexpr qint64 kTrimMargin = 1024;
// Added to each entry's encoded size; the 64-character key with its quotes, colon and comma takes
// 68 bytes, which this covers.
constexpr qint64 kEntryOverhead = 70;

// A cached list must match the request's shape, one value per text in line mode or exactly one in
// text mode; anything else is treated as a miss or refused.
bool fitsRequest(const QStringList& values, const QStringList& texts, bool layout) {
    return layout ? values.size() == texts.size() : values.size() == 1;
}

bool anyBlank(const QStringList& values) {
    return std::any_of(values.begin(), values.end(), [](const QString& v) { return isBlank(v); });
}

QJsonObject entryObject(const TranslationCache::Entry& entry) {
    return QJsonObject{{QStringLiteral("values"), QJsonArray::fromStringList(entry.values)},
                       {QStringLiteral("used"), static_cast<qint64>(entry.used)}};
}

// The largest `used` that JSON numbers carry exactly. Loading accepts nothing above it and the
// clock never passes it, so whatever is written reads back.
constexpr quint64 kMaxUsed = quint64(1) << 53;

// Keys read from disk must be exactly 64 lowercase hex digits; others are skipped.
bool isCacheKey(const QString& key) {
    // `$` would also match before a final line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return pattern.match(key).hasMatch();
}

bool usableRevision(const QString& revision) {
    return !revision.isEmpty() && scalarCount(revision) <= kMaxRevisionLength;
}

// A whole non-negative JSON integer no larger than kMaxUsed.
std::optional<quint64> decodeUsed(const QJsonValue& value) {
    // An integral number that converts to LongLong is range-checked as an integer. Anything else
    // goes through double, where negatives, NaN and fractions are refused; for example, 2.0 gives
    // 2, while 2.5 and -1 give nothing.
    if (!value.isDouble()) return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        const qint64 v = variant.toLongLong();
        if (v < 0 || static_cast<quint64>(v) > kMaxUsed) return std::nullopt;
        return static_cast<quint64>(v);
    }
    const double d = value.toDouble();
    if (!(d >= 0) || d != std::floor(d) || d > static_cast<double>(kMaxUsed)) return std::nullopt;
    return static_cast<quint64>(d);
}

}  // namespace

TranslationCache::TranslationCache(QString file, QString scope, qsizetype maxEntries,
                                   qint64 maxBytes)
    : file_(std::move(file)),
      scope_(std::move(scope)),
      maxEntries_(maxEntries),
      maxBytes_(maxBytes) {
    // Runs before any other call, so a usable file's entries and revision are in place from the
    // start.
    load();
}

// Because used is encoded in the entry, restamping can change its size (9 to 10 adds a digit),
// which is why get and renumber recount bytes_.
qint64 TranslationCache::entrySize(const Entry& entry) {
    return QJsonDocument(entryObject(entry)).toJson(QJsonDocument::Compact).size() + kEntryOverhead;
}

QString TranslationCache::key(const QStringList& texts, const QString& direction,
                              bool layout) const {
    // The leading 1, the scope, revision, direction and mode all enter the hash, so a change to
    // any of them, a new revision for instance, leaves old keys unreachable.
    const QJsonArray material{1,
                              scope_,
                              revision_,
                              direction,
                              layout ? QStringLiteral("lines") : QStringLiteral("text"),
                              QJsonArray::fromStringList(texts)};
    const QByteArray json = QJsonDocument(material).toJson(QJsonDocument::Compact);
    return crypto::sha256Hex(json);
}

void TranslationCache::load() {
    const QFileInfo info(file_);
    // A file over maxBytes is not read; persist never writes one that large.
    if (!info.isFile() || info.size() > maxBytes_) return;
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Read one byte past the limit: the file may have grown since it was measured.
    const QByteArray bytes = file.read(maxBytes_ + 1);
    if (bytes.size() > maxBytes_) return;

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) return;
    const QJsonObject root = document.object();
    const QJsonValue schema = root.value(QStringLiteral("schema"));
    const QJsonValue scope = root.value(QStringLiteral("scope"));
    const QJsonValue revision = root.value(QStringLiteral("revision"));
    const QJsonValue entries = root.value(QStringLiteral("entries"));
    // A file of the wrong shape leaves the cache empty with the initial revision.
    if (!schema.isDouble() || !scope.isString() || !revision.isString() || !entries.isObject())
        return;

    // The document decodes as a whole or not at all: an entry of the wrong shape spoils it.
    QHash<QString, Entry> decoded;
    const QJsonObject entryObjects = entries.toObject();
    for (auto it = entryObjects.begin(); it != entryObjects.end(); ++it) {
        if (!it.value().isObject()) return;
        const QJsonObject object = it.value().toObject();
        const QJsonValue values = object.value(QStringLiteral("values"));
        const auto used = decodeUsed(object.value(QStringLiteral("used")));
        if (!values.isArray() || !used) return;
        Entry entry;
        entry.used = *used;
        for (const QJsonValue& v : values.toArray()) {
            if (!v.isString()) return;
            entry.values.append(v.toString());
        }
        decoded.insert(it.key(), std::move(entry));
    }

    // Reached only when every entry decoded, so only a fully well-formed file of schema 1 for this
    // same scope is used.
    if (schema.toDouble() != 1.0 || scope.toString() != scope_) return;
    if (!usableRevision(revision.toString())) return;
    revision_ = revision.toString();

    // Entries that are bad one by one (odd key, no values, over kMaxValues, a blank value) are
    // skipped rather than spoiling the file. The clock resumes at the largest loaded stamp, so new
    // stamps rank after them.
    for (auto it = decoded.begin(); it != decoded.end(); ++it) {
        const Entry& entry = it.value();
        if (!isCacheKey(it.key()) || entry.values.isEmpty() || entry.values.size() > kMaxValues ||
            anyBlank(entry.values)) {
            continue;
        }
        entries_.insert(it.key(), entry);
        bytes_ += entrySize(entry);
        clock_ = std::max(clock_, entry.used);
    }
    // A file written under larger limits is cut down to the current ones in memory; the file
    // changes only at the next write.
    trim();
}

std::optional<QStringList> TranslationCache::get(const QStringList& texts, const QString& direction,
                                                 bool layout) {
    // A hit restamps the entry but does not write the file; the new stamp reaches disk with the
    // next put or clear.
    const auto it = entries_.find(key(texts, direction, layout));
    if (it == entries_.end() || !fitsRequest(it->values, texts, layout)) return std::nullopt;
    const quint64 now = tick();
    bytes_ -= entrySize(*it);
    it->used = now;
    bytes_ += entrySize(*it);
    return it->values;
}

void TranslationCache::put(const QStringList& texts, const QString& direction, bool layout,
                           const QStringList& values, quint64 generation,
                           const std::optional<QString>& revision) {
    // A different generation means a clear ran after the fetch began, so the result is dropped.
    if (generation != generation_) return;
    if (!fitsRequest(values, texts, layout) || anyBlank(values)) return;
    // A new revision from this same answer empties the cache first, and the key below is then
    // computed under it, so this becomes the only entry under the new revision.
    setRevision(revision);
    const quint64 now = tick();
    const QString k = key(texts, direction, layout);
    // Replacing an entry takes its old size back first, so bytes_ counts it only once.
    if (const auto existing = entries_.constFind(k); existing != entries_.constEnd()) {
        bytes_ -= entrySize(*existing);
    }
    Entry entry{values, now};
    bytes_ += entrySize(entry);
    entries_.insert(k, std::move(entry));
    trim();
    persistIgnoringErrors();
}

void TranslationCache::setRevision(const std::optional<QString>& revision) {
    // Every entry is dropped on a change, because the revision is part of each key and none would
    // be found again.
    if (!revision || !usableRevision(*revision) || *revision == revision_) return;
    revision_ = *revision;
    entries_.clear();
    bytes_ = 0;
    persistIgnoringErrors();
}

void TranslationCache::clear() {
    // Bumping the generation makes put drop any result whose fetch started before this clear.
    ++generation_;
    entries_.clear();
    bytes_ = 0;
    // Unlike in put, a failed write here reaches the caller.
    persist();
}

quint64 TranslationCache::tick() {
    // At the limit, renumbering shrinks the stamps first, so the returned stamp never passes
    // kMaxUsed.
    if (clock_ >= kMaxUsed) renumber();
    return ++clock_;
}

// Sorting by stamp and reassigning from 1 turns 5, 900 and 2^53 into 1, 2 and 3. bytes_ is
// recounted because the shorter stamps shrink the entry sizes.
void TranslationCache::renumber() {
    // Only the order of `used` matters, so it restarts from 1 and keeps every entry's rank.
    QList<Entry*> order;
    order.reserve(entries_.size());
    for (Entry& entry : entries_) order.append(&entry);
    std::sort(order.begin(), order.end(),
              [](const Entry* a, const Entry* b) { return a->used < b->used; });
    clock_ = 0;
    bytes_ = 0;
    for (Entry* entry : order) {
        entry->used = ++clock_;
        bytes_ += entrySize(*entry);
    }
}

// Each eviction scans every entry for the smallest stamp. With the default maxBytes of 4194304,
// eviction goes on while the estimate exceeds 4193280.
void TranslationCache::trim() {
    while (!entries_.isEmpty() &&
           (entries_.size() > maxEntries_ || bytes_ > maxBytes_ - kTrimMargin)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->used < oldest->used) oldest = it;
        }
        bytes_ -= entrySize(*oldest);
        entries_.erase(oldest);
    }
}

QByteArray TranslationCache::encode() const {
    QJsonObject entries;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        entries.insert(it.key(), entryObject(it.value()));
    }
    const QJsonObject document{{QStringLiteral("schema"), 1},
                               {QStringLiteral("scope"), scope_},
                               {QStringLiteral("revision"), revision_},
                               {QStringLiteral("entries"), entries}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

void TranslationCache::persist() {
    const QByteArray document = encode();
    // Too large to write: the file keeps its previous content.
    if (document.size() > maxBytes_) return;
    writeFileAtomically(file_, document, QStringLiteral(".translation-cache-"));
}

// Used by put and setRevision, whose callers get no error. After a failed write, memory and disk
// differ until the next successful one.
void TranslationCache::persistIgnoringErrors() {
    try {
        persist();
    } catch (const Error&) {
    }
}

}  // namespace pilo
