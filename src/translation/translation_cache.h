#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace pilo {

// Translations remembered on disk, bounded by entry count and estimated file size, evicted
// least recently used first, and tied to the service (scope) and the service's cache revision.
// No locks: every call must come from one serial queue.
class TranslationCache {
  public:
    struct Entry {
        QStringList values;
        quint64 used = 0;
    };

    // Loads the file when it is usable; never fails.
    TranslationCache(QString file, QString scope, qsizetype maxEntries, qint64 maxBytes);

    static QString initialRevision() { return QStringLiteral("unversioned-v1"); }

    std::optional<QStringList> get(const QStringList& texts, const QString& direction, bool layout);
    void put(const QStringList& texts, const QString& direction, bool layout,
             const QStringList& values, quint64 generation, const std::optional<QString>& revision);
    void setRevision(const std::optional<QString>& revision);
    // Throws Error when the write fails.
    void clear();
    // Throws Error when the write fails.
    void persist();

    QString key(const QStringList& texts, const QString& direction, bool layout) const;

    quint64 generation() const { return generation_; }
    const QString& revision() const { return revision_; }
    qsizetype count() const { return entries_.size(); }
    qint64 bytes() const { return bytes_; }
    quint64 clock() const { return clock_; }
    const QHash<QString, Entry>& entries() const { return entries_; }

    static qint64 entrySize(const Entry& entry);
    // The document as it is written: schema, scope, revision, entries.
    QByteArray encode() const;

  private:
    void load();
    // The next `used` stamp; renumbers the entries first when the clock is at its limit.
    quint64 tick();
    void renumber();
    void trim();
    void persistIgnoringErrors();

    QString file_;
    QString scope_;
    qsizetype maxEntries_;
    qint64 maxBytes_;
    quint64 generation_ = 0;
    QString revision_ = initialRevision();
    QHash<QString, Entry> entries_;
    qint64 bytes_ = 0;
    quint64 clock_ = 0;
};

}  // namespace pilo
