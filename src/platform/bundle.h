#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace pilo {

// An application bundle directory ("….app/Contents/{Info.plist,MacOS,Resources}").
class Bundle {
  public:
    // Reads Contents/Info.plist once; a missing or malformed one reads as empty, and so does
    // one that is not a regular file or is reached through a link inside the bundle.
    explicit Bundle(QString path);

    // The bundle holding the running executable; when the executable is not inside a bundle,
    // its own folder stands in (and has no resources).
    static Bundle main();
    // The bundle whose Contents/MacOS holds executablePath, if it is inside one.
    static std::optional<QString> bundlePathForExecutable(const QString& executablePath);

    const QString& path() const { return path_; }
    const QVariantMap& info() const { return info_; }
    // The Info.plist entry when it is a string.
    std::optional<QString> infoString(const QString& key) const;
    QString bundleIdentifier() const;
    QString executablePath() const;

    // The resource "name.extension" in Contents/Resources (or a subfolder of it) if it is a file.
    std::optional<QString> resourcePath(const QString& name, const QString& extension,
                                        const QString& subfolder = {}) const;

  private:
    QString path_;
    QVariantMap info_;
};

}  // namespace pilo
