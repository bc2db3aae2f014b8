#pragma once

#include <QByteArray>
#include <QString>

namespace pilo {

// Creates the folder and its missing parents; folders it creates get permissions 0700.
// Throws Error.
void makeFolder(const QString& path);

// Whether a write is flushed to disk before it replaces the old file (and the folder after).
// Unsynced still never shows a half-written file; a crash of the machine may bring back the
// old one.
enum class FileDurability { synced, unsynced };

// Replaces the file at path with data, or leaves it untouched: the bytes go to a new temporary
// file (tempPrefix + upper-case UUID, 0600) in the same folder, are flushed to disk and renamed
// over the target, which ends with permissions 0600. Throws Error; never leaves the temporary file.
void writeFileAtomically(const QString& path, const QByteArray& data,
                         const QString& tempPrefix = QStringLiteral(".pilo-write-"),
                         FileDurability durability = FileDurability::synced);

}  // namespace pilo
