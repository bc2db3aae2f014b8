// SHA-256 and Ed25519 against published test vectors, through the real libcrypto.
#include "platform/crypto.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

QByteArray fromHex(const char* hex) {
    return QByteArray::fromHex(hex);
}

TEST(Sha256, MatchesTheFipsVectors) {
    struct Case {
        QByteArray message;
        QString digest;
    };
    const Case cases[] = {
        {"", QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
        {"abc", QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         QStringLiteral("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(crypto::sha256Hex(c.message), c.digest);
        // The raw digest is checked too, against the hex digest decoded to bytes.
        EXPECT_EQ(crypto::sha256(c.message), QByteArray::fromHex(c.digest.toLatin1()));
    }
}

TEST(Sha256, PiecesGiveTheSameDigestAsTheWhole) {
    QByteArray content(300000, Qt::Uninitialized);
    // The period of 251 is not a multiple of the 64-byte block, so no two blocks hold the same
    // bytes.
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) % 251);
    const QByteArray whole = crypto::sha256(content);
    // Sizes just under, at and over one 64-byte block test the internal buffering, while the whole
    // content in a single update checks the one-shot path.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(65),
                                  qsizetype(65536), content.size()}) {
        SCOPED_TRACE(chunk);
        crypto::Sha256 hash;
        for (qsizetype at = 0; at < content.size(); at += chunk) {
            // The last piece is cut short: with chunks of 65536, four full pieces leave 37856
            // bytes.
            hash.update(QByteArrayView(content).sliced(at, std::min(chunk, content.size() - at)));
        }
        // An empty update must leave the digest unchanged.
        hash.update(QByteArrayView());
        EXPECT_EQ(hash.finish(), whole);
    }
}

// RFC 8032, section 7.1, test 2.
const QByteArray kSeed =
    fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
const QByteArray kPublicKey =
    fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const QByteArray kMessage = fromHex("72");
const QByteArray kSignature = fromHex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

TEST(Ed25519, SignsAndVerifiesTheRfcVector) {
    const crypto::Pkey key = crypto::ed25519PrivateKey(kSeed);
    // ASSERT because the key is dereferenced next.
    ASSERT_TRUE(key);
    // Ed25519 signing is deterministic, so the exact signature bytes can be compared.
    EXPECT_EQ(crypto::ed25519Sign(*key, kMessage), kSignature);
    EXPECT_TRUE(crypto::ed25519Verify(kPublicKey, kMessage, kSignature));
    // A seed one byte short yields an empty key.
    EXPECT_FALSE(crypto::ed25519PrivateKey(kSeed.first(31)));
}

TEST(Ed25519, RefusesAnythingButTheSignedBytes) {
    // Flipping the lowest bit changes exactly one bit of one byte.
    const auto flipped = [](QByteArray bytes, qsizetype at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray key;
        QByteArray message;
        QByteArray signature;
    };
    // Each part, whether message, key or signature, is altered in content, made one byte shorter
    // or longer, and emptied; verification must reject every variant.
    const Case cases[] = {
        {"changed message", kPublicKey, flipped(kMessage, 0), kSignature},
        {"longer message", kPublicKey, kMessage + '\0', kSignature},
        {"empty message", kPublicKey, QByteArray(), kSignature},
        {"changed first signature byte", kPublicKey, kMessage, flipped(kSignature, 0)},
        {"changed last signature byte", kPublicKey, kMessage, flipped(kSignature, 63)},
        {"changed key", flipped(kPublicKey, 5), kMessage, kSignature},
        {"short key", kPublicKey.first(31), kMessage, kSignature},
        {"long key", kPublicKey + '\0', kMessage, kSignature},
        {"empty key", QByteArray(), kMessage, kSignature},
        {"short signature", kPublicKey, kMessage, kSignature.first(63)},
        {"long signature", kPublicKey, kMessage, kSignature + '\0'},
        {"empty signature", kPublicKey, kMessage, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(crypto::ed25519Verify(c.key, c.message, c.signature));
    }
}

}  // namespace
}  // namespace pilo
