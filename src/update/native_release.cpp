/*
 * Checks a signed release manifest and picks the package this machine should fetch. verify parses
 * the outer envelope and checks the Ed25519 signature over the payload's UTF-8 bytes. Only after
 * that does it decode the payload through decodeRelease. It then filters by version shape, release
 * series and version order. Last, it looks up this platform's entry and holds it to the expected
 * name, size range and digest shape.
 */
#include "update/native_release.h"

#include "platform/base64.h"
#include "platform/crypto.h"
#include "platform/gateway_error.h"
#include "update/json_decoding.h"
#include "update/update_texts.h"
#include "update/version_comparison.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace pilo {

namespace {

using namespace json;

// Every entry under "files" must be an object with name, size and sha256. One malformed entry
// fails the whole manifest rather than being skipped. Keys are stored as given, so the platform
// lookup in verify must match them exactly.
NativeRelease decodeRelease(const QByteArray& payload) {
    const QJsonObject object = decodeObject(payload);
    NativeRelease release;
    release.version = requiredString(object, QStringLiteral("version"));
    release.notes = optionalString(object, QStringLiteral("notes"));
    release.releaseSeries = optionalString(object, QStringLiteral("releaseSeries"));
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!files.isObject()) throw decodingError();
    const QJsonObject entries = files.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject()) throw decodingError();
        const QJsonObject entry = it.value().toObject();
        release.files[it.key()] = NativeRelease::File{
            requiredString(entry, QStringLiteral("name")),
            requiredInteger(entry, QStringLiteral("size")),
            requiredString(entry, QStringLiteral("sha256")),
        };
    }
    return release;
}

}  // namespace

QString NativeRelease::platformKey(const QString& arch) {
    return QStringLiteral("linux-") + arch;
}

QString NativeRelease::packageName(const QString& version, const QString& arch) {
    // For version "1.2.3" and arch "x86_64" this gives
    // "PiloZovizadud-1.2.3-linux-x86_64.squashfs". verify rejects any entry whose name differs, so
    // the saved file name is fixed by version and arch.
    return QStringLiteral("PiloZovizadud-%1-linux-%2.squashfs").arg(version, arch);
}

QString NativeRelease::buildArchitecture() {
    return QStringLiteral(PILO_ARCH);
}

std::optional<std::pair<NativeRelease, NativeRelease::File>> NativeRelease::verify(
    const QByteArray& envelope, const QByteArray& publicKey, const QString& current,
    const QString& arch) {
    const QJsonObject outer = decodeObject(envelope);
    const QString payload = requiredString(outer, QStringLiteral("payload"));
    const QString signatureText = requiredString(outer, QStringLiteral("signature"));

    const std::optional<QByteArray> signature = strictBase64Decode(signatureText);
    if (!signature) throw GatewayError(update_texts::kSignatureInvalid);
    // The key is checked only after the signature text decodes. A key of the wrong length is
    // reported as a plain Error, not as an invalid signature.
    if (publicKey.size() != crypto::kEd25519KeySize) {
        throw Error(QStringLiteral("PiloCrypto"), 1, QStringLiteral("更新公钥无效。"));
    }
    // The signature covers these exact bytes, and the same bytes are what decodeRelease parses, so
    // nothing unsigned is read.
    const QByteArray signedBytes = payload.toUtf8();
    if (!crypto::ed25519Verify(publicKey, signedBytes, *signature)) {
        throw GatewayError(update_texts::kSignatureInvalid);
    }

    NativeRelease release = decodeRelease(signedBytes);
    // ASCII digits and a true end of text: "1.2.3\n" or other scripts' digits are no version.
    static const QRegularExpression versionShape(QStringLiteral("\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"));
    if (!versionShape.match(release.version).hasMatch()) {
        throw GatewayError(update_texts::kVersionInvalid);
    }
    // A manifest with no series is accepted. One from another series, or whose version compares
    // equal or lower than the current one, yields no update rather than an error.
    if (release.releaseSeries && *release.releaseSeries != kReleaseSeries) return std::nullopt;
    if (compareNumerically(release.version, current) <= 0) return std::nullopt;

    const auto entry = release.files.find(platformKey(arch));
    // A valid newer release without a package for this platform is an error, not "no update".
    if (entry == release.files.end()) throw GatewayError(update_texts::kNoPackage);
    const File file = entry->second;
    static const QRegularExpression digestShape(QStringLiteral("\\A[a-f0-9]{64}\\z"));
    // The size must lie between 1 and kMaxPackageSize bytes. The digest must be exactly 64
    // lowercase hex characters, so an uppercase digest fails here.
    if (file.name != packageName(release.version, arch) || file.size < 1 ||
        file.size > kMaxPackageSize || !digestShape.match(file.sha256).hasMatch()) {
        throw GatewayError(update_texts::kNoPackage);
    }
    return std::make_pair(std::move(release), file);
}

}  // namespace pilo
