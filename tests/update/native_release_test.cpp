// The signed release manifest and the package check.
#include "platform/crypto.h"
#include "platform/gateway_error.h"
#include "update/native_release.h"
#include "update/version_comparison.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>

namespace pilo {
namespace {

// Architecture used for every package and for every verify call in this file.
const QString kArch = QStringLiteral("x86_64");
// A lower-case, 64-character hex-shaped digest; the package check rejects the upper-case form.
const QString kDigest = QString(64, QLatin1Char('a'));

// A fixed signing key, so a failure reproduces.
struct Signer {
    Signer() : key(crypto::ed25519PrivateKey(QByteArray(32, '\x2a'))) {
        // EVP_PKEY_get_raw_public_key reads the buffer length from size and writes back the length
        // it used; a 32-byte buffer fits an Ed25519 public key.
        size_t size = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &size);
    }
    // Signs the untouched payload first and applies tamper to the payload text only afterwards, so
    // any tampering breaks the signature. tamperSignature edits the base64 text of the signature.
    // The result is compact JSON with "payload" and "signature" strings.
    QByteArray envelope(const QString& payload, const std::function<void(QString&)>& tamper = {},
                        const std::function<void(QString&)>& tamperSignature = {}) const {
        const QByteArray signature = *crypto::ed25519Sign(*key, payload.toUtf8());
        QString signedPayload = payload;
        if (tamper) tamper(signedPayload);
        QString base64 = QString::fromLatin1(signature.toBase64());
        if (tamperSignature) tamperSignature(base64);
        return QJsonDocument(QJsonObject{{"payload", signedPayload}, {"signature", base64}})
            .toJson(QJsonDocument::Compact);
    }
    crypto::Pkey key;
    QByteArray publicKey;
};

// A package entry whose name matches version and arch, with size 1234 and digest kDigest; tests
// change one field at a time.
QJsonObject packageFor(const QString& version, const QString& arch = kArch) {
    return {
        {"name", NativeRelease::packageName(version, arch)}, {"size", 1234}, {"sha256", kDigest}};
}

QString payloadOf(const QJsonObject& release) {
    return QString::fromUtf8(QJsonDocument(release).toJson(QJsonDocument::Compact));
}

QString releasePayload(const QString& version, const QJsonObject& files) {
    return payloadOf({{"version", version}, {"notes", "fixes"}, {"files", files}});
}

// What verify answered, as text: "update <version>", "none", or the error's message.
QString answer(const QByteArray& envelope, const QByteArray& key, const QString& current) {
    try {
        // verify yields nothing when there is no update. Otherwise it yields the release and its
        // package, formatted here as "update <version> <package name>".
        const auto result = NativeRelease::verify(envelope, key, current, kArch);
        if (!result) return QStringLiteral("none");
        return QStringLiteral("update ") + result->first.version + QStringLiteral(" ") +
               result->second.name;
    } catch (const GatewayError& error) {
        return error.message();
    } catch (const Error& error) {
        // Other errors are reduced to their domain, so cases can name the error kind without its
        // wording.
        return QStringLiteral("error ") + error.domain();
    }
}

// Runs of digits compare by value. Leading zeros do not count, so "1.02.0" equals "1.2.0", and a
// version with an extra part ranks higher, so "1.2.0" is greater than "1.2".
TEST(VersionComparison, RunsOfDigitsCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.0", 1},  {"1.9.9", "1.10.0", -1}, {"1.10.0", "1.10.0", 0},
        {"2.0.0", "10.0.0", -1}, {"1.02.0", "1.2.0", 0},  {"1.2.0", "1.2", 1},
        {"0.0.0", "0.0.1", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareNumerically(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
    }
}

TEST(NativeReleaseVerify, AcceptsOnlyGenuineLaterReleasesWithAValidPackage) {
    const Signer signer;
    const QString key = NativeRelease::platformKey(kArch);
    const QString genuine = releasePayload("1.10.0", {{key, packageFor("1.10.0")}});
    const QString name = NativeRelease::packageName("1.10.0", kArch);
    auto withPackage = [&](const QJsonObject& package) {
        return releasePayload("1.10.0", {{key, package}});
    };
    // Takes the package by value, so each call changes a copy and leaves the base entry intact.
    auto changed = [](QJsonObject package, const char* field, const QJsonValue& value) {
        package[QLatin1String(field)] = value;
        return package;
    };
    struct Case {
        const char* name;
        QByteArray envelope;
        const char* current;
        QString expected;
    } cases[] = {
        {"later release", signer.envelope(genuine), "1.9.9", "update 1.10.0 " + name},
        {"equal release", signer.envelope(genuine), "1.10.0", "none"},
        {"earlier release", signer.envelope(genuine), "2.0.0", "none"},
        {"a space added after signing",
         signer.envelope(genuine, [](QString& p) { p.append(QLatin1Char(' ')); }), "1.0.0",
         "更新发布签名无效。"},
        {"a line break inside the signature",
         signer.envelope(genuine, {}, [](QString& s) { s.insert(20, QLatin1Char('\n')); }), "1.0.0",
         "更新发布签名无效。"},
        {"signature without padding",
         signer.envelope(genuine, {}, [](QString& s) { s.remove(QLatin1Char('=')); }), "1.0.0",
         "更新发布签名无效。"},
        {"two-number version", signer.envelope(releasePayload("1.2", {})), "1.0.0",
         "更新版本信息无效。"},
        {"letter in front", signer.envelope(releasePayload("v1.2.3", {})), "1.0.0",
         "更新版本信息无效。"},
        {"line feed after the version", signer.envelope(releasePayload("1.2.3\n", {})), "1.0.0",
         "更新版本信息无效。"},
        {"other series",
         signer.envelope(payloadOf({{"version", "9.0.0"},
                                    {"releaseSeries", "other"},
                                    {"files", QJsonObject{{key, packageFor("9.0.0")}}}})),
         "1.0.0", "none"},
        {"this series",
         signer.envelope(payloadOf({{"version", "9.0.0"},
                                    {"releaseSeries", "20261205-public-1"},
                                    {"files", QJsonObject{{key, packageFor("9.0.0")}}}})),
         "1.0.0", "update 9.0.0 " + NativeRelease::packageName("9.0.0", kArch)},
        {"no package for this machine",
         signer.envelope(releasePayload("1.10.0", {{"darwin-arm64", packageFor("1.10.0")}})),
         "1.0.0", "此系统没有可用的更新包。"},
        {"upper-case digest",
         signer.envelope(withPackage(changed(packageFor("1.10.0"), "sha256", kDigest.toUpper()))),
         "1.0.0", "此系统没有可用的更新包。"},
        {"size 0", signer.envelope(withPackage(changed(packageFor("1.10.0"), "size", 0))), "1.0.0",
         "此系统没有可用的更新包。"},
        {"size over the limit",
         signer.envelope(withPackage(changed(packageFor("1.10.0"), "size", 500000001))), "1.0.0",
         "此系统没有可用的更新包。"},
        {"largest size",
         signer.envelope(withPackage(changed(packageFor("1.10.0"), "size", 500000000))), "1.0.0",
         "update 1.10.0 " + name},
        {"name of another version",
         signer.envelope(withPackage(
             changed(packageFor("1.10.0"), "name", NativeRelease::packageName("1.9.0", kArch)))),
         "1.0.0", "此系统没有可用的更新包。"},
        {"size as a string",
         signer.envelope(withPackage(changed(packageFor("1.10.0"), "size", "1234"))), "1.0.0",
         "error NSCocoaErrorDomain"},
        {"version as a number",
         signer.envelope(payloadOf({{"version", 1}, {"files", QJsonObject{}}})), "1.0.0",
         "error NSCocoaErrorDomain"},
        {"envelope not JSON", QByteArray("not json"), "1.0.0", "error NSCocoaErrorDomain"},
        {"payload missing", QByteArray(R"({"signature": "AAAA"})"), "1.0.0",
         "error NSCocoaErrorDomain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer(c.envelope, signer.publicKey, QString::fromLatin1(c.current)), c.expected)
            << c.name;
    }
}

TEST(NativeReleaseVerify, NothingOfThePayloadIsBelievedBeforeTheSignature) {
    const Signer signer;
    // Garbage inside the payload must not surface as a decoding or version error when the
    // signature is not the key's.
    QByteArray forged = QJsonDocument(QJsonObject{{"payload", "{not json"},
                                                  {"signature", QString(88, QLatin1Char('A'))}})
                            .toJson();
    EXPECT_EQ(answer(forged, signer.publicKey, "1.0.0"), QString::fromUtf8("更新发布签名无效。"));
    QByteArray otherKey = signer.publicKey;
    // Flipping one bit of the key makes a genuine signature fail as invalid.
    otherKey[0] = static_cast<char>(otherKey[0] ^ 1);
    const QString payload = releasePayload("1.2", {});
    EXPECT_EQ(answer(signer.envelope(payload), otherKey, "1.0.0"),
              QString::fromUtf8("更新发布签名无效。"));
    // A 31-byte key is refused with a PiloCrypto error rather than the signature text.
    EXPECT_EQ(answer(signer.envelope(payload), signer.publicKey.left(31), "1.0.0"),
              "error PiloCrypto");
}

TEST(ValidFile, ChecksTheSizeBeforeTheDigest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("package.squashfs");
    const QByteArray content(3 * 1024 * 1024 + 17, 'x');  // more than one read
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    const QString digest = crypto::sha256Hex(content);
    const qint64 size = content.size();
    // Only an exact size and the exact lower-case digest are valid; a missing file is simply not
    // valid.
    EXPECT_TRUE(validFile(path, {"package.squashfs", size, digest}));
    EXPECT_FALSE(validFile(path, {"package.squashfs", size, digest.toUpper()}));
    EXPECT_FALSE(validFile(path, {"package.squashfs", size + 1, digest})) << "one byte short";
    EXPECT_FALSE(validFile(path, {"package.squashfs", size, kDigest}));
    EXPECT_FALSE(validFile(dir.filePath("missing"), {"missing", size, digest}));
    // A wrong size is answered without reading: a folder (whose content cannot be read) of
    // another size is simply not valid, one of its own size is a read error.
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Uses the size QFileInfo reports for the folder, so the size check can be made to match or
    // differ on purpose.
    const qint64 folderSize = QFileInfo(folder).size();
    EXPECT_FALSE(validFile(folder, {"folder", folderSize + 1, digest}));
    EXPECT_THROW(validFile(folder, {"folder", folderSize, digest}), Error);
}

}  // namespace
}  // namespace pilo
