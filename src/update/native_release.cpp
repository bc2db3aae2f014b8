#include "update/native_release.h"

#include "platform/crypto.h"
#include "service/gateway_error.h"
#include "update/update_texts.h"
#include "update/version_comparison.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace pilo {

namespace {

// What a typed JSON decoder reports for data of the wrong shape.
Error decodingError() {
    return Error(QStringLiteral("NSCocoaErrorDomain"), 4864,
                 QStringLiteral("未能读取数据，因为它的格式不正确。"));
}

QJsonObject decodeObject(const QByteArray& bytes) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) throw decodingError();
    return document.object();
}

QString requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) throw decodingError();
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw decodingError();
    return value.toString();
}

// A whole number that fits 64 bits, as an integer field decodes.
qint64 requiredInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) throw decodingError();
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.2e18) {
        throw decodingError();
    }
    return static_cast<qint64>(number);
}

// Padded standard Base64 and nothing else: no line breaks, spaces or URL alphabet.
std::optional<QByteArray> strictBase64(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("\\A(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?\\z"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    return QByteArray::fromBase64(text.toLatin1());
}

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

    const std::optional<QByteArray> signature = strictBase64(signatureText);
    if (!signature) throw GatewayError(update_texts::kSignatureInvalid);
    if (publicKey.size() != crypto::kEd25519KeySize) {
        throw Error(QStringLiteral("PiloCrypto"), 1, QStringLiteral("更新公钥无效。"));
    }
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
    if (release.releaseSeries && *release.releaseSeries != kReleaseSeries) return std::nullopt;
    if (compareNumerically(release.version, current) <= 0) return std::nullopt;

    const auto entry = release.files.find(platformKey(arch));
    if (entry == release.files.end()) throw GatewayError(update_texts::kNoPackage);
    const File file = entry->second;
    static const QRegularExpression digestShape(QStringLiteral("\\A[a-f0-9]{64}\\z"));
    if (file.name != packageName(release.version, arch) || file.size < 1 ||
        file.size > kMaxPackageSize || !digestShape.match(file.sha256).hasMatch()) {
        throw GatewayError(update_texts::kNoPackage);
    }
    return std::make_pair(std::move(release), file);
}

}  // namespace pilo
