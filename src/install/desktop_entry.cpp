#include "install/desktop_entry.h"

#include "install/pilo_installation.h"
#include "install/pilo_running_apps.h"
#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/bundle_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pilo {

const QString DesktopEntry::bundleKey = QStringLiteral("X-Pilo-Bundle");
const QString DesktopEntry::identifierKey = QStringLiteral("X-Pilo-Bundle-Identifier");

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
    return escapeValue(quoted);
}

std::optional<QString> iconPath(const Bundle& bundle) {
    for (const QString& extension : {QStringLiteral("png"), QStringLiteral("svg")}) {
        if (auto path = bundle.resourcePath(QStringLiteral("AppIcon"), extension)) return path;
    }
    return std::nullopt;
}

// The keys of the main group that tell whose entry it is.
struct EntryOwner {
    std::optional<QString> bundle;
    std::optional<QString> identifier;
};

EntryOwner ownerOfEntry(const QString& path) {
    EntryOwner owner;
    // The folder is the user's, but anything can lie in it: a FIFO must not hang the launch.
    const auto data = bundle_files::readRegularFile(path, kMaxEntryBytes);
    if (!data) return owner;
    const QString bundlePrefix = DesktopEntry::bundleKey + QLatin1Char('=');
    const QString identifierPrefix = DesktopEntry::identifierKey + QLatin1Char('=');
    bool mainGroup = false;
    for (const QByteArray& line : data->split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            mainGroup = text == QLatin1String("[Desktop Entry]");
        } else if (!mainGroup) {
            continue;
        } else if (text.startsWith(bundlePrefix) && !owner.bundle) {
            owner.bundle = unescapeValue(text.mid(bundlePrefix.size()));
        } else if (text.startsWith(identifierPrefix) && !owner.identifier) {
            owner.identifier = unescapeValue(text.mid(identifierPrefix.size()));
        }
    }
    return owner;
}

// Sibling applications of the suite write the same keys for their own bundles. Entries written
// before the identifier key existed name a bundle that is always called like ours.
bool isOurs(const EntryOwner& owner) {
    if (!owner.bundle) return false;
    if (owner.identifier) return PiloRunningApps::bundleIDs.contains(*owner.identifier);
    return QFileInfo(*owner.bundle).fileName() == PiloInstallation::appName;
}

}  // namespace

std::optional<QByteArray> DesktopEntry::contents(const QString& bundlePath) {
    const Bundle bundle(bundlePath);
    const QString executable = bundle.executablePath();
    const QString identifier = bundle.bundleIdentifier();
    if (!writableInExec(executable) || hasControlCharacters(identifier)) return std::nullopt;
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
    if (!identifier.isEmpty()) {
        text += identifierKey + QLatin1Char('=') + escapeValue(identifier) + QLatin1Char('\n');
    }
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
        const EntryOwner owner = ownerOfEntry(entry.filePath());
        if (isOurs(owner) && !PiloInstallation::isPiloApp(*owner.bundle)) {
            QFile::remove(entry.filePath());
        }
    }
}

}  // namespace pilo
