/*
 * Builds test updates end to end. ReleaseSigner signs release envelopes with a fixed Ed25519 key,
 * and UpdateWorld installs a version 1.0.0 bundle in a temporary folder and wires the fakes into
 * an AutoUpdateEnvironment. A test calls package() to build and sign a new version as a SquashFS
 * image and stage() to hand it to NativeAutoUpdate::stage. It then inspects the result with
 * strays(), applyFolders() and installedVersion(). Fake time drives the fake running applications
 * through the clock's onSlice hook.
 */
#pragma once

// Real bundles, real SquashFS packages and signed manifests in a temporary folder, with the
// platform fakes that let a test control time, processes and the workspace.
#include "fakes/fake_clock.h"
#include "fakes/fake_install_services.h"
#include "install/bundle_maker.h"
#include "platform/crypto.h"
#include "update/native_auto_update.h"
#include "update/native_release.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <unistd.h>

#include <ostream>
#include <set>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pilo::test {

// The key the test releases are signed with (not the bundles' key).
struct ReleaseSigner {
    // The private key comes from a fixed 32-byte seed, so every run signs with the same key pair;
    // its raw 32-byte public half is copied out for the updater to verify against.
    ReleaseSigner() : key(crypto::ed25519PrivateKey(QByteArray(32, '\x51'))) {
        size_t size = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &size);
    }
    // Builds the envelope the updater reads: a compact JSON payload holding the version and one
    // file entry under the platform key for arch, with the Ed25519 signature of the payload's
    // UTF-8 bytes in base64.
    QByteArray envelope(const QString& version, const NativeRelease::File& file,
                        const QString& arch) const {
        const QJsonObject release{{"version", version},
                                  {"files", QJsonObject{{NativeRelease::platformKey(arch),
                                                         QJsonObject{{"name", file.name},
                                                                     {"size", file.size},
                                                                     {"sha256", file.sha256}}}}}};
        // The payload is kept as a string inside the envelope, so the signature covers these exact
        // bytes rather than a re-serialised object.
        const QString payload =
            QString::fromUtf8(QJsonDocument(release).toJson(QJsonDocument::Compact));
        const QByteArray signature = *crypto::ed25519Sign(*key, payload.toUtf8());
        return QJsonDocument(QJsonObject{{"payload", payload},
                                         {"signature", QString::fromLatin1(signature.toBase64())}})
            .toJson(QJsonDocument::Compact);
    }
    crypto::Pkey key;
    QByteArray publicKey;
};

// What package() produces: the image path, its name, size and SHA-256, the version, and the signed
// envelope; file and envelope stay empty when mksquashfs fails.
struct Package {
    QString image;
    NativeRelease::File file;
    QString version;
    QByteArray envelope;
};

inline const QString kTestArch = QStringLiteral("x86_64");

// Packs the folder into a SquashFS image the way the release tool does.
inline bool makeSquashfs(const QString& folder, const QString& image) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QStringLiteral("mksquashfs"),
        {folder, image, QStringLiteral("-noappend"), QStringLiteral("-all-root"),
         QStringLiteral("-no-xattrs"), QStringLiteral("-quiet"), QStringLiteral("-no-progress")});
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A temporary installation: the installed old version, the support folder and the fakes.
class UpdateWorld {
  public:
    // Members are initialised in declaration order, so dir exists before the paths built from it,
    // and every fake is constructed before environment, which is declared last and takes them.
    UpdateWorld()
        : applications(dir.filePath("Applications")),
          installed(applications + QStringLiteral("/墨舟.app")),
          support(dir.filePath("support")),
          trash(dir.filePath("trash")),
          environment{installed,
                      support,
                      testSigningPublicKey(),
                      files,
                      trash,
                      runningApps,
                      workspace,
                      alerts,
                      clock,
                      [this](qint32 pid) { return liveProcesses.count(pid) > 0; },
                      {},
                      {}} {
        // The starting installation is version 1.0.0 with marker "old", one of the versions
        // installedVersion recognises.
        makeBundle(installed, {.marker = "old", .version = QStringLiteral("1.0.0")});
        QDir().mkpath(support);
        // Every slice of fake time advances the fake running applications, so waits in the updater
        // see them change.
        clock.onSlice = [this] { runningApps.tick(); };
    }

    // A package of a bundle made by shape (which may spoil it after it is signed).
    Package package(const QString& version, BundleOptions options = {},
                    const std::function<void(const QString& bundle)>& shape = {}) {
        // The counter gives each package its own folder and image, e.g. the second call uses
        // release-2 and package-2.squashfs.
        const QString folder = dir.filePath(QStringLiteral("release-%1").arg(++packages_));
        const QString bundle = folder + QStringLiteral("/墨舟.app");
        // An empty option version takes the package's version, and the marker "new" becomes the
        // version text, e.g. "2.0.0".
        if (options.version.isEmpty()) options.version = version;
        if (options.marker == "new") options.marker = version.toUtf8();
        makeBundle(bundle, options);
        // Runs after makeBundle, so whatever shape changes lies outside what the bundle was built
        // and signed with.
        if (shape) shape(bundle);
        Package made;
        made.version = version;
        made.image = dir.filePath(QStringLiteral("package-%1.squashfs").arg(packages_));
        // On failure only version and image are filled, leaving file and envelope empty.
        if (!makeSquashfs(folder, made.image)) return made;
        const QByteArray bytes = readTestFile(made.image);
        made.file = {NativeRelease::packageName(version, kTestArch), bytes.size(),
                     crypto::sha256Hex(bytes)};
        made.envelope = signer.envelope(version, made.file, kTestArch);
        return made;
    }

    // Stages with the signer's public key and the test architecture; origin defaults to an
    // automatic update.
    QString stage(const Package& package, UpdateOrigin origin = UpdateOrigin::automatic) {
        return NativeAutoUpdate::stage(package.image, package.file, package.version,
                                       package.envelope, signer.publicKey, kTestArch, origin,
                                       environment);
    }

    // Names in the applications folder other than the installed bundle.
    QStringList strays() const {
        // Hidden and system entries are listed too, so leftover staged or backup items count as
        // strays even when their names start with a dot.
        QStringList names =
            QDir(applications)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("墨舟.app"));
        return names;
    }
    // The apply-* folders left in the updates folder under support.
    QStringList applyFolders() const {
        return QDir(NativeAutoUpdate::updatesFolder(support))
            .entryList({QStringLiteral("apply-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The installed bundle is whole: this application, signed, with its executable.
    QString installedVersion() {
        // Each candidate is checked with verifyApp, which throws Error on any mismatch, and the
        // executable must also be present and runnable; if no candidate passes, the result is
        // "broken".
        for (const QString& version :
             {QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), QStringLiteral("3.0.0")}) {
            try {
                NativeAutoUpdate::verifyApp(installed, version, environment.bundleSigningKey);
                if (QFileInfo(installed + "/Contents/MacOS/zovizadud").isExecutable()) {
                    return version;
                }
            } catch (const Error&) {
            }
        }
        return QStringLiteral("broken");
    }

    QTemporaryDir dir;
    QString applications;
    QString installed;
    QString support;
    ReleaseSigner signer;
    FaultyFileManager files;
    FakeTrash trash;
    FakeRunningApps runningApps;
    FakeWorkspace workspace;
    FakeAlerts alerts;
    FakeClock clock;
    std::set<qint32> liveProcesses;
    AutoUpdateEnvironment environment;

  private:
    int packages_ = 0;
};

}  // namespace pilo::test
