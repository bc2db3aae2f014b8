#include "install/desktop_entry.h"

#include "install/pilo_installation.h"
#include "platform/atomic_file.h"
#include "platform/bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pilo {

const QString DesktopEntry::bundleKey = QStringLiteral("X-Pilo-Bundle");

namespace {

constexpr qint64 kMaxEntryBytes = 64 * 1024;

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    }
    return false;
}

// A string value: only the backslash needs escaping once control characters are ruled out.
QString escapeValue(const QString& text) {
    QString escaped = text;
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
                plain += QLatin1Char('\\') + next;
            }
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// One quoted Exec argument: the path is only ever a single argument, never shell text.
QString execArgument(const QString& path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeValue(quoted);
}

std::optional<QString> iconPath(const Bundle& bundle) {
    for (const QString& extension : {QStringLiteral("png"), QStringLiteral("svg")}) {
        if (auto path = bundle.resourcePath(QStringLiteral("AppIcon"), extension)) return path;
    }
    return std::nullopt;
}

std::optional<QString> bundleOfEntry(const QString& path) {
    QFile file(path);
    if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString prefix = DesktopEntry::bundleKey + QLatin1Char('=');
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(prefix)) return unescapeValue(text.mid(prefix.size()));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> DesktopEntry::contents(const QString& bundlePath) {
    const Bundle bundle(bundlePath);
    const QString executable = bundle.executablePath();
    if (executable.isEmpty() || hasControlCharacters(executable)) return std::nullopt;
    QString name = bundle.infoString(QStringLiteral("CFBundleName")).value_or(QString());
    if (name.isEmpty() || hasControlCharacters(name)) {
        name = QFileInfo(bundle.path()).completeBaseName();
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + execArgument(executable) + QLatin1Char('\n');
    if (const auto icon = iconPath(bundle)) {
        text += QStringLiteral("Icon=") + escapeValue(*icon) + QLatin1Char('\n');
    }
    text += QStringLiteral("Terminal=false\nCategories=Utility;\n");
    text += bundleKey + QLatin1Char('=') + escapeValue(bundle.path()) + QLatin1Char('\n');
    return text.toUtf8();
}

void DesktopEntry::write(const QString& folder, const QString& fileName,
                         const QString& bundlePath) {
    if (const auto data = contents(bundlePath)) {
        writeFileAtomically(folder + QLatin1Char('/') + fileName, *data);
    }
}

void DesktopEntry::removeStale(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
    for (const QFileInfo& entry : entries) {
        const auto bundle = bundleOfEntry(entry.filePath());
        if (bundle && !PiloInstallation::isPiloApp(*bundle)) QFile::remove(entry.filePath());
    }
}

}  // namespace pilo
