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

}  // namespace pilo::desktop_entry_text
