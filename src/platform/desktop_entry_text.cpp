/*
 * Builds and reads freedesktop.org desktop entry text for a bundle. forBundle reads the
 * executable, identifier, name and icon, refuses paths an entry cannot hold, and writes the main
 * group with escaped values plus the two private keys naming the bundle. mainGroupValue and
 * unescapeValue read such values back.
 */
#include "platform/desktop_entry_text.h"

#include "platform/bundle.h"

#include <QFileInfo>

namespace pilo::desktop_entry_text {

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        // Only code points below U+0020 and DEL count; a newline in a name would otherwise start a
        // new key line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    }
    return false;
}

QString escapeValue(const QString& text) {
    QString escaped = text;
    // Only backslashes are doubled: a\b becomes a\\b, and nothing else changes.
    return escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

QString unescapeValue(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            if (next == QLatin1Char('s')) {
                plain += QLatin1Char(' ');
            } else if (next == QLatin1Char('\\')) {
                plain += QLatin1Char('\\');
            } else {
                // An unknown escape such as \n is kept as backslash plus letter; a lone trailing
                // backslash falls to the else branch unchanged.
                plain += QLatin1Char('\\') + next;
            }
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::optional<QString> mainGroupValue(const QByteArray& entry, const QString& key) {
    bool mainGroup = false;
    for (const QByteArray& line : entry.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            // Any other group header switches matching off, so keys under "[Desktop Action x]" are
            // ignored until the main group returns.
            mainGroup = text == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // equals > 0 skips lines with no '=' or starting with one; "Name = Foo" gives "Foo".
        if (mainGroup && equals > 0 && QStringView(text).left(equals).trimmed() == key) {
            return text.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

namespace {

// Launchers expand field codes ("%f", "%%") even inside quotes, or refuse the entry, so no
// quoted form carries a '%'.
bool writableInExec(const QString& path) {
    return !path.isEmpty() && !hasControlCharacters(path) && !path.contains(QLatin1Char('%'));
}

// One quoted Exec argument: the path is only ever a single argument, never shell text.
QString execArgument(const QString& path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Quoting comes before entry escaping: the path a"b becomes "a\"b" in quotes, then escapeValue
    // doubles its backslash to "a\\"b".
    return escapeValue(quoted);
}

std::optional<QString> iconPath(const Bundle& bundle) {
    for (const QString& extension : {QStringLiteral("png"), QStringLiteral("svg")}) {
        if (auto path = bundle.resourcePath(QStringLiteral("AppIcon"), extension)) return path;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> forBundle(const QString& bundlePath) {
    const Bundle bundle(bundlePath);
    const QString executable = bundle.executablePath();
    const QString identifier = bundle.bundleIdentifier();
    if (!writableInExec(executable) || hasControlCharacters(identifier)) return std::nullopt;
    QString name = bundle.infoString(QStringLiteral("CFBundleName")).value_or(QString());
    if (name.isEmpty() || hasControlCharacters(name)) {
        // A missing or unusable name falls back to the bundle's file name without its last
        // extension: "Tool.app" gives "Tool".
        name = QFileInfo(bundle.path()).completeBaseName();
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + execArgument(executable) + QLatin1Char('\n');
    if (const auto icon = iconPath(bundle)) {
        text += QStringLiteral("Icon=") + escapeValue(*icon) + QLatin1Char('\n');
    }
    text += QStringLiteral("Terminal=false\nCategories=Utility;\n");
    text += kBundleKey + QLatin1Char('=') + escapeValue(bundle.path()) + QLatin1Char('\n');
    if (!identifier.isEmpty()) {
        text += kIdentifierKey + QLatin1Char('=') + escapeValue(identifier) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

}  // namespace pilo::desktop_entry_text
