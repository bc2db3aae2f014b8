#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace pilo {

// A release as the signed manifest describes it.
struct NativeRelease {
    // One package of the release.
    struct File {
        QString name;
        qint64 size = 0;
        QString sha256;
    };

    static constexpr qint64 kMaxPackageSize = 500'000'000;
    static inline const QString kReleaseSeries = QStringLiteral("20261205-public-1");

    QString version;
    std::optional<QString> notes;
    std::optional<QString> releaseSeries;
    std::map<QString, File> files;

    // The package for this machine when the envelope is genuine and offers a later version of
    // this release series; none when it offers no update. Nothing of the payload is believed
    // before the signature holds. Throws GatewayError for a bad signature, version or package,
    // and Error for undecodable JSON or an unusable key.
    static std::optional<std::pair<NativeRelease, File>> verify(const QByteArray& envelope,
                                                                const QByteArray& publicKey,
                                                                const QString& current,
                                                                const QString& arch);

    // "linux-" and the architecture.
    static QString platformKey(const QString& arch);
    // The package file name a release of this version must carry for this machine.
    static QString packageName(const QString& version, const QString& arch);
    // The architecture this build runs on ("x86_64", "aarch64", ...).
    static QString buildArchitecture();
};

// Whether the file at path has the package's exact size and SHA-256; a wrong size is answered
// without reading the content. Throws the file system's error when the file cannot be read.
bool validFile(const QString& path, const NativeRelease::File& file);

}  // namespace pilo
