// pilo-release: turns a built bundle into a release the updater accepts.
//   pilo-release --bundle 墨舟.app --version X.Y.Z --codesign-key KEY.pem --update-key KEY.pem
//                --out FOLDER [--arch ARCH] [--notes TEXT] [--release-series TEXT]
// Writes into FOLDER the package "PiloZovizadud-X.Y.Z-linux-ARCH.squashfs" (a SquashFS image
// holding the signed "墨舟.app" of that version) and "latest.json", the signed envelope the
// development service serves as "updates/latest.json". Exit status 0 on success, 1 on failure,
// 2 on wrong usage.
#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/bundle_signature.h"
#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/tree_copy.h"
#include "update/native_auto_update.h"
#include "update/native_release.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using pilo::NativeRelease;

// Exit status 2 is reserved for wrong usage, apart from the 1 that release failures return.
int usage() {
    std::fprintf(stderr,
                 "usage: pilo-release --bundle APP --version X.Y.Z --codesign-key KEY.pem\n"
                 "                    --update-key KEY.pem --out FOLDER [--arch ARCH]\n"
                 "                    [--notes TEXT] [--release-series TEXT]\n");
    return 2;
}

// The unique_ptr deleter closes the file on every path, including the throws; a readable PEM
// holding any key type other than Ed25519 is rejected.
pilo::crypto::Pkey readPrivateKey(const QString& pem) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(QFile::encodeName(pem).constData(), "rb"),
                                               std::fclose);
    if (!file) throw std::runtime_error("cannot read key " + pem.toStdString());
    pilo::crypto::Pkey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        throw std::runtime_error("not an Ed25519 private key: " + pem.toStdString());
    }
    return key;
}

// Copies the public half of the key into a buffer of kEd25519KeySize bytes, throwing if OpenSSL
// cannot export it.
QByteArray rawPublicKey(EVP_PKEY& key) {
    QByteArray raw(pilo::crypto::kEd25519KeySize, '\0');
    size_t size = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(&key, reinterpret_cast<unsigned char*>(raw.data()), &size) !=
        1) {
        throw std::runtime_error("cannot read the public half of a key");
    }
    return raw;
}

// The bundle's Info.plist with CFBundleShortVersionString set to version.
void setVersion(const QString& bundle, const QString& version) {
    // Changes the existing value in place, or adds the key and value when Info.plist lacks them,
    // then rewrites the whole file.
    const QString path = bundle + QStringLiteral("/Contents/Info.plist");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no Info.plist in the bundle");
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    static const QRegularExpression entry(
        QStringLiteral("(<key>CFBundleShortVersionString</key>\\s*<string>)[^<]*(</string>)"));
    if (entry.match(text).hasMatch()) {
        // \1 and \2 put back the key with the opening tag and the closing tag, so
        // "<string>0.9</string>" becomes "<string>1.2.3</string>".
        text.replace(entry, QStringLiteral("\\1") + version + QStringLiteral("\\2"));
    } else {
        // lastIndexOf finds the last </dict> in the file, so the new key is inserted just before
        // it.
        const qsizetype end = text.lastIndexOf(QStringLiteral("</dict>"));
        if (end < 0) throw std::runtime_error("Info.plist has no dictionary");
        text.insert(end, QStringLiteral("\t<key>CFBundleShortVersionString</key>\n\t<string>") +
                             version + QStringLiteral("</string>\n"));
    }
    // The same QFile is reopened with Truncate so the shorter or longer text replaces the old
    // content entirely.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        throw std::runtime_error("cannot write Info.plist");
    }
}

void makeImage(const QString& folder, const QString& image) {
    // The existing image is removed first, and -noappend also keeps mksquashfs from adding to an
    // old image.
    QFile::remove(image);
    QProcess mksquashfs;
    mksquashfs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mksquashfs.setStandardOutputFile(QProcess::nullDevice());
    // Owners would only name the release machine's users; the signature does not cover them.
    mksquashfs.start(
        QStringLiteral("mksquashfs"),
        {folder, image, QStringLiteral("-noappend"), QStringLiteral("-all-root"),
         QStringLiteral("-no-xattrs"), QStringLiteral("-quiet"), QStringLiteral("-no-progress")});
    // Waits with no timeout, because packing a large bundle can take a long time; any abnormal or
    // non-zero exit becomes an exception.
    if (!mksquashfs.waitForFinished(-1) || mksquashfs.exitStatus() != QProcess::NormalExit ||
        mksquashfs.exitCode() != 0) {
        throw std::runtime_error("mksquashfs failed (is squashfs-tools installed?)");
    }
}

// The image is hashed in 1 MiB chunks, so it never has to fit in memory; the size comes from the
// file itself.
NativeRelease::File describe(const QString& image, const QString& name) {
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the image");
    pilo::crypto::Sha256 digest;
    while (!file.atEnd()) digest.update(file.read(1 << 20));
    return {name, file.size(), QString::fromLatin1(digest.finish().toHex())};
}

int release(const std::map<QString, QString>& options) {
    // at() cannot throw for the required options, because main rejects a command line that lacks
    // any of them.
    const QString version = options.at("--version");
    const QString arch =
        options.count("--arch") ? options.at("--arch") : NativeRelease::buildArchitecture();
    // \A and \z anchor the whole string, so "1.2" and "1.2.3-beta" are both rejected.
    static const QRegularExpression versionShape(QStringLiteral("\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"));
    if (!versionShape.match(version).hasMatch()) {
        throw std::runtime_error("the version must be three numbers, like 1.2.3");
    }
    // Both keys are read before the output folder is made, so a bad key path leaves nothing
    // behind.
    const pilo::crypto::Pkey codesignKey = readPrivateKey(options.at("--codesign-key"));
    const pilo::crypto::Pkey updateKey = readPrivateKey(options.at("--update-key"));
    const QString out = QDir(options.at("--out")).absolutePath();
    pilo::makeFolder(out);

    // The bundle is copied, given the version and signed; the built one stays as it is.
    QTemporaryDir work(out + QStringLiteral("/.pilo-release-XXXXXX"));
    if (!work.isValid()) throw std::runtime_error("cannot create a work folder in the output");
    const QString root = work.filePath(QStringLiteral("image"));
    QDir().mkpath(root);
    const QString app = root + QLatin1Char('/') + pilo::NativeAutoUpdate::appName;
    pilo::copyTreePreserving(options.at("--bundle"), app);
    // The copied bundle's old signature listing is removed, and the version is set before signing,
    // so the new signature covers the changed Info.plist.
    QFile::remove(app + QLatin1Char('/') +
                  QString::fromLatin1(pilo::bundle_signature::kResourcesPath));
    setVersion(app, version);
    pilo::bundle_signature::sign(QFile::encodeName(app).toStdString(), *codesignKey);
    if (pilo::Bundle(app).bundleIdentifier() != pilo::NativeAutoUpdate::bundleIdentifier) {
        throw std::runtime_error("the bundle is not com.pilo.zovizadud");
    }
    // Checks the signed copy as the updater would, against the codesign key's public half and the
    // requested version.
    pilo::NativeAutoUpdate::verifyApp(app, version, rawPublicKey(*codesignKey));

    const QString name = NativeRelease::packageName(version, arch);
    const QString image = out + QLatin1Char('/') + name;
    makeImage(root, image);
    const NativeRelease::File file = describe(image, name);

    // The release series defaults to NativeRelease::kReleaseSeries, and notes are added only when
    // given.
    QJsonObject payload{
        {"version", version},
        {"releaseSeries", options.count("--release-series") ? options.at("--release-series")
                                                            : NativeRelease::kReleaseSeries},
        {"files",
         QJsonObject{
             {NativeRelease::platformKey(arch),
              QJsonObject{{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}}}}},
    };
    if (options.count("--notes")) payload.insert("notes", options.at("--notes"));
    const QByteArray payloadBytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const auto signature = pilo::crypto::ed25519Sign(*updateKey, payloadBytes);
    if (!signature) throw std::runtime_error("signing the manifest failed");
    // The payload is stored as a string, so the signature still matches the exact bytes that were
    // signed.
    const QByteArray envelope =
        QJsonDocument(QJsonObject{{"payload", QString::fromUtf8(payloadBytes)},
                                  {"signature", QString::fromLatin1(signature->toBase64())}})
            .toJson(QJsonDocument::Compact);

    // What the updater will do with it, before anyone else sees it.
    const auto offered =
        NativeRelease::verify(envelope, rawPublicKey(*updateKey), QStringLiteral("0.0.0"), arch);
    if (!offered || !pilo::validFile(image, offered->second)) {
        throw std::runtime_error("the release does not verify");
    }
    // Written atomically, so a reader never sees a half-written envelope, then given mode 0644.
    pilo::writeFileAtomically(out + QStringLiteral("/latest.json"), envelope);
    QFile::setPermissions(
        out + QStringLiteral("/latest.json"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Prints the two produced paths, the image first and then latest.json, one per line.
    std::printf("%s\n%s\n", qPrintable(image), qPrintable(out + QStringLiteral("/latest.json")));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::map<QString, QString> options;
    const QStringList arguments = application.arguments().mid(1);
    static const QStringList known = {"--bundle",     "--version",       "--codesign-key",
                                      "--update-key", "--out",           "--arch",
                                      "--notes",      "--release-series"};
    // Arguments are read as flag and value pairs; an unknown flag or a flag without a value is
    // wrong usage, and a repeated flag keeps its last value.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        if (!known.contains(arguments[i]) || i + 1 >= arguments.size()) return usage();
        options[arguments[i]] = arguments[i + 1];
    }
    for (const char* required :
         {"--bundle", "--version", "--codesign-key", "--update-key", "--out"}) {
        if (!options.count(QString::fromLatin1(required))) return usage();
    }
    // Failures of both kinds are reported on standard error with the tool name, and the exit
    // status is then 1.
    try {
        return release(options);
    } catch (const pilo::Error& error) {
        std::fprintf(stderr, "pilo-release: %s\n", qPrintable(error.localizedDescription()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pilo-release: %s\n", error.what());
    }
    return 1;
}
