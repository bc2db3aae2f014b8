#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <openssl/types.h>

#include <memory>
#include <optional>

// SHA-256 and Ed25519 through OpenSSL's libcrypto, and owning handles for its objects.
namespace pilo::crypto {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const;
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const;
};
struct X509Free {
    void operator()(X509* certificate) const;
};
struct BioFree {
    void operator()(BIO* bio) const;
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

inline constexpr qsizetype kSha256Size = 32;
inline constexpr qsizetype kEd25519KeySize = 32;
inline constexpr qsizetype kEd25519SignatureSize = 64;

// A SHA-256 fed in pieces, for content too large to hold at once. finish() ends it.
// Throws std::runtime_error only when libcrypto offers no SHA-256 (a broken installation).
class Sha256 {
  public:
    Sha256();
    void update(QByteArrayView bytes);
    // The 32-byte digest.
    QByteArray finish();

  private:
    MdCtx context_;
};

// The 32-byte digest; throws like Sha256.
QByteArray sha256(QByteArrayView bytes);
// The digest as 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);

// An Ed25519 private key from its 32-byte seed; null for any other size.
Pkey ed25519PrivateKey(QByteArrayView seed);

// The 64-byte signature; nothing when the key is not an Ed25519 private key.
std::optional<QByteArray> ed25519Sign(EVP_PKEY& privateKey, QByteArrayView message);

// Whether signature is the key's Ed25519 signature of message. A key that is not 32 bytes or
// a signature that is not 64 bytes is simply not valid.
bool ed25519Verify(QByteArrayView rawPublicKey, QByteArrayView message, QByteArrayView signature);

}  // namespace pilo::crypto
