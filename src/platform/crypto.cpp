/*
 * Wraps libcrypto for SHA-256 and Ed25519. Deleters let the owning handles free each OpenSSL
 * object. Sha256 keeps one digest context from construction through update() to finish(), and the
 * one-shot helpers build on it. Signing and verifying turn every libcrypto failure into nullopt or
 * false and clear the thread's error queue, so callers never see OpenSSL state.
 */
#include "platform/crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace pilo::crypto {

void PkeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}
void MdCtxFree::operator()(EVP_MD_CTX* context) const {
    EVP_MD_CTX_free(context);
}
void X509Free::operator()(X509* certificate) const {
    X509_free(certificate);
}
void BioFree::operator()(BIO* bio) const {
    BIO_free(bio);
}

namespace {

// An empty view may have no data at all; libcrypto wants a pointer even for no bytes.
const unsigned char* bytesOf(QByteArrayView view) {
    // Static so the returned pointer stays valid after the call; it is only used for a null view,
    // whose length passed alongside is zero.
    static const unsigned char none = 0;
    return view.data() ? reinterpret_cast<const unsigned char*>(view.data()) : &none;
}

// A refused key or signature leaves entries in the thread's error queue; they must not be
// taken later for the failure of an unrelated call, such as a TLS handshake.
void forgetErrors() {
    ERR_clear_error();
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 unavailable");
    }
}

void Sha256::update(QByteArrayView bytes) {
    // Pieces fed in order hash the same as their concatenation: update("ab") then update("c")
    // gives the digest of "abc".
    if (EVP_DigestUpdate(context_.get(), bytesOf(bytes), static_cast<size_t>(bytes.size())) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
}

QByteArray Sha256::finish() {
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    unsigned int size = 0;
    // The buffer is preallocated at 32 bytes, so any other length written back counts as failure.
    if (EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()),
                           &size) != 1 ||
        size != kSha256Size) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

QByteArray sha256(QByteArrayView bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

QString sha256Hex(QByteArrayView bytes) {
    return QString::fromLatin1(sha256(bytes).toHex());
}

Pkey ed25519PrivateKey(QByteArrayView seed) {
    // A 31- or 33-byte seed returns null without calling libcrypto.
    if (seed.size() != kEd25519KeySize) return nullptr;
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(seed),
                                          static_cast<size_t>(seed.size())));
    if (!key) forgetErrors();
    return key;
}

std::optional<QByteArray> ed25519Sign(EVP_PKEY& privateKey, QByteArrayView message) {
    // Checked first, so an RSA or other key type yields nullopt rather than a libcrypto error.
    if (EVP_PKEY_get_base_id(&privateKey) != EVP_PKEY_ED25519) return std::nullopt;
    MdCtx context(EVP_MD_CTX_new());
    QByteArray signature(kEd25519SignatureSize, Qt::Uninitialized);
    size_t size = static_cast<size_t>(signature.size());
    // Ed25519 hashes the message itself: no digest, and only the one-shot call.
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, &privateKey) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytesOf(message), static_cast<size_t>(message.size())) != 1 ||
        size != static_cast<size_t>(kEd25519SignatureSize)) {
        forgetErrors();
        return std::nullopt;
    }
    return signature;
}

bool ed25519Verify(QByteArrayView rawPublicKey, QByteArrayView message, QByteArrayView signature) {
    // Sizes are checked first, so a 63-byte signature is refused with no key built and nothing
    // queued.
    if (rawPublicKey.size() != kEd25519KeySize || signature.size() != kEd25519SignatureSize) {
        return false;
    }
    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(rawPublicKey),
                                               static_cast<size_t>(rawPublicKey.size())));
    // The key and context are released by their handles on every return path.
    const MdCtx context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), bytesOf(signature), static_cast<size_t>(signature.size()),
                         bytesOf(message), static_cast<size_t>(message.size())) != 1) {
        forgetErrors();
        return false;
    }
    return true;
}

}  // namespace pilo::crypto
