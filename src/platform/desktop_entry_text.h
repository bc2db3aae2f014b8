#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pilo::desktop_entry_text {

// The keys that name the bundle an entry of ours starts and that bundle's identifier.
inline const QString kBundleKey = QStringLiteral("X-Pilo-Bundle");
inline const QString kIdentifierKey = QStringLiteral("X-Pilo-Bundle-Identifier");

// A freedesktop.org desktop entry that starts the bundle's executable, with its name and icon;
// nothing when the bundle's paths cannot be written into an entry (a control character or a '%').
std::optional<QByteArray> forBundle(const QString& bundlePath);

bool hasControlCharacters(const QString& text);
// A string value as an entry writes it.
QString escapeValue(const QString& text);
QString unescapeValue(const QString& text);

// The raw value of the first KEY=... line of the main "[Desktop Entry]" group (white space
// around '=' allowed, as the format does); nothing when the group has no such key.
std::optional<QString> mainGroupValue(const QByteArray& entry, const QString& key);

}  // namespace pilo::desktop_entry_text
