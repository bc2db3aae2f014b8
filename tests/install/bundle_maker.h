/*
 * Builds throw-away application bundles on disk for the install tests. makeBundle writes an
 * Info.plist, a shell-script executable and a marker resource through writeTestFile, then signs
 * the folder with the seeded test key unless told not to. BundleOptions picks the identifier,
 * whether the single-instance key and the version appear, whether to sign, and the marker bytes.
 * markerOf reads the marker back. testSigningPublicKey derives the raw public half of the key that
 * signBundle uses for the same seed.
 */
#pragma once

#include "platform/bundle_signature.h"
#include "platform/crypto.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <openssl/evp.h>

namespace pilo::test {

struct BundleOptions {
    QString identifier = QStringLiteral("com.pilo.zovizadud");
    // When set, the plist gains PiloSingleInstanceVersion with the integer 1.
    bool singleInstanceKey = true;
    // Signed with the tests' key (testSigningPublicKey()).
    bool sign = true;
    // Tells copies apart: the content of Contents/Resources/marker.
    QByteArray marker = "new";
    // CFBundleShortVersionString, left out when empty.
    QString version = QString();
};

// An Ed25519 key of the tests' own, never the build's; another seed makes another key.
inline crypto::Pkey testSigningKey(char seed = 't') {
    // The seed is kEd25519KeySize copies of one character, so a given character always yields the
    // same key.
    return crypto::ed25519PrivateKey(QByteArray(crypto::kEd25519KeySize, seed));
}

inline QByteArray testSigningPublicKey(char seed = 't') {
    const crypto::Pkey key = testSigningKey(seed);
    QByteArray raw(crypto::kEd25519KeySize, '\0');
    // size goes in as the buffer's capacity and comes back as the number of bytes OpenSSL wrote.
    size_t size = static_cast<size_t>(raw.size());
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
}

inline void signBundle(const QString& path, char seed = 't') {
    const crypto::Pkey key = testSigningKey(seed);
    // encodeName gives the path in the file system's local 8-bit encoding.
    bundle_signature::sign(QFile::encodeName(path).toStdString(), *key);
}

inline void writeTestFile(const QString& path, const QByteArray& bytes,
                          QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    // Creates the missing parent folders, so a nested path such as Contents/MacOS/zovizadud works
    // on a fresh bundle.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Truncate makes a shorter rewrite leave no old tail behind. If open fails, nothing is
    // written, but the permissions below are still applied.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    file.close();
    // Permissions are set after writing. By default only the owner may read and write.
    QFile::setPermissions(path, permissions);
}

inline QByteArray readTestFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A minimal application bundle whose executable is a shell script.
inline void makeBundle(const QString& path, const BundleOptions& options = {}) {
    QByteArray plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>CFBundleIdentifier</key><string>" +
        options.identifier.toUtf8() +
        "</string>\n<key>CFBundleName</key><string>墨舟</string>\n"
        "<key>CFBundleExecutable</key><string>zovizadud</string>\n";
    if (!options.version.isEmpty()) {
        plist += "<key>CFBundleShortVersionString</key><string>" + options.version.toUtf8() +
                 "</string>\n";
    }
    if (options.singleInstanceKey)
        plist += "<key>PiloSingleInstanceVersion</key><integer>1</integer>\n";
    plist += "</dict>\n</plist>\n";
    // Only the launcher script gets the owner execute bit. The plist and the marker do not.
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    writeTestFile(path + QStringLiteral("/Contents/Info.plist"), plist);
    writeTestFile(path + QStringLiteral("/Contents/MacOS/zovizadud"), "#!/bin/sh\n", executable);
    writeTestFile(path + QStringLiteral("/Contents/Resources/marker"), options.marker);
    // Signing comes last, so the signature covers every file written above.
    if (options.sign) signBundle(path);
}

inline QByteArray markerOf(const QString& bundle) {
    return readTestFile(bundle + QStringLiteral("/Contents/Resources/marker"));
}

}  // namespace pilo::test
