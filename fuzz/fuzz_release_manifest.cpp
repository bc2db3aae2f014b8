// The signed release manifest. Each input is tried twice: as the envelope exactly as it arrives,
// and as the release JSON inside an envelope signed with the fuzzer's own key, so that the
// payload behind the signature is reached as well. Every input must offer an update, decline or
// fail with an error, and an offered package always follows the package rules.
#include "platform/crypto.h"
#include "platform/error.h"
#include "update/native_release.h"
#include "update/version_comparison.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <cstdint>

namespace {

const QString kArch = QStringLiteral("x86_64");

struct Signer {
    Signer() : key(pilo::crypto::ed25519PrivateKey(QByteArray(32, '\x2a'))) {
        std::size_t size = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &size);
    }
    // The payload travels as a JSON string: bytes that are not UTF-8 arrive replaced.
    QByteArray envelope(const QByteArray& release) const {
        const QString payload = QString::fromUtf8(release);
        const QByteArray signature = *pilo::crypto::ed25519Sign(*key, payload.toUtf8());
        return QJsonDocument(QJsonObject{{"payload", payload},
                                         {"signature", QString::fromLatin1(signature.toBase64())}})
            .toJson(QJsonDocument::Compact);
    }
    pilo::crypto::Pkey key;
    QByteArray publicKey;
};

void verify(const QByteArray& envelope, const QByteArray& publicKey) {
    static const QRegularExpression digest(QStringLiteral("\\A[a-f0-9]{64}\\z"));
    for (const QString& current : {QStringLiteral("0.0.0"), QStringLiteral("1.0.0")}) {
        try {
            const auto offer = pilo::NativeRelease::verify(envelope, publicKey, current, kArch);
            if (!offer) continue;
            const auto& [release, file] = *offer;
            if (pilo::compareNumerically(release.version, current) <= 0 ||
                file.name != pilo::NativeRelease::packageName(release.version, kArch) ||
                file.size < 1 || file.size > pilo::NativeRelease::kMaxPackageSize ||
                !digest.match(file.sha256).hasMatch())
                __builtin_trap();
        } catch (const pilo::Error&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Signer signer;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    verify(input, signer.publicKey);
    verify(signer.envelope(input), signer.publicKey);
    return 0;
}
