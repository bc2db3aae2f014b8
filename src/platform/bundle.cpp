/*
 * Reads Contents/Info.plist once at construction, through bundle_files so no link inside the
 * bundle is followed, and keeps it only if its top level is a dictionary. The lookup methods then
 * return typed entries or empty results. main and bundlePathForExecutable locate the running
 * bundle from the executable's path.
 */
#include "platform/bundle.h"

#include "platform/bundle_files.h"
#include "platform/property_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

namespace pilo {

namespace {
constexpr qint64 kMaxInfoPlistBytes = 1 << 20;
}

Bundle::Bundle(QString path) : path_(QDir::cleanPath(std::move(path))) {
    // The bundle itself may be reached through a link (an Applications folder that is one);
    // nothing inside it is followed.
    const UniqueFd root(::open(QFile::encodeName(path_).constData(),
                               O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    // Any failure along the way leaves info_ empty. A missing Contents gives an invalid
    // descriptor, and openRegularFile then opens nothing.
    if (!root) return;
    const UniqueFd contents = bundle_files::openFolder(root.get(), "Contents");
    const UniqueFd file = bundle_files::openRegularFile(contents.get(), "Info.plist");
    if (!file) return;
    // An Info.plist larger than 1 MiB reads as absent.
    const auto bytes = bundle_files::readAll(file.get(), kMaxInfoPlistBytes);
    if (!bytes) return;
    if (auto plist = parsePropertyList(*bytes);
        plist && plist->typeId() == QMetaType::QVariantMap) {
        info_ = plist->toMap();
    }
}

// Example: /Apps/Pilo.app/Contents/MacOS/pilo gives /Apps/Pilo.app; any other layout gives none.
std::optional<QString> Bundle::bundlePathForExecutable(const QString& executablePath) {
    const QDir macos = QFileInfo(executablePath).absoluteDir();
    if (macos.dirName() != QLatin1String("MacOS")) return std::nullopt;
    QDir contents = macos;
    if (!contents.cdUp() || contents.dirName() != QLatin1String("Contents")) return std::nullopt;
    QDir bundle = contents;
    if (!bundle.cdUp() || !bundle.dirName().endsWith(QLatin1String(".app"))) return std::nullopt;
    return bundle.absolutePath();
}

Bundle Bundle::main() {
    const QString exe = QCoreApplication::applicationFilePath();
    if (auto path = bundlePathForExecutable(exe)) return Bundle(*path);
    return Bundle(QFileInfo(exe).absolutePath());
}

std::optional<QString> Bundle::infoString(const QString& key) const {
    const auto it = info_.constFind(key);
    if (it == info_.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

QString Bundle::bundleIdentifier() const {
    return infoString(QStringLiteral("CFBundleIdentifier")).value_or(QString());
}

QString Bundle::executablePath() const {
    const auto name = infoString(QStringLiteral("CFBundleExecutable"));
    // An empty name, or one containing a slash, could point outside Contents/MacOS, so it gives an
    // empty path.
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/'))) return {};
    return path_ + QStringLiteral("/Contents/MacOS/") + *name;
}

std::optional<QString> Bundle::resourcePath(const QString& name, const QString& extension,
                                            const QString& subfolder) const {
    // Example: icon, png and img give …/Contents/Resources/img/icon.png. A slash in the name or
    // extension, or .. in the subfolder, gives none before the file system is touched.
    if (name.contains(QLatin1Char('/')) || extension.contains(QLatin1Char('/')) ||
        subfolder.contains(QLatin1String(".."))) {
        return std::nullopt;
    }
    QString path = path_ + QStringLiteral("/Contents/Resources/");
    if (!subfolder.isEmpty()) path += subfolder + QLatin1Char('/');
    path += name;
    if (!extension.isEmpty()) path += QLatin1Char('.') + extension;
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

}  // namespace pilo
