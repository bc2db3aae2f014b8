/*
 * Builds throw-away application bundles and reads files the build produced. TestBundle lays out a
 * bundle inside its own temporary folder, which is deleted with the object. It writes an
 * Info.plist, a public configuration naming the service URL, and the given CA certificate into
 * that bundle. Failures to write or read throw std::runtime_error instead of returning.
 */
#include "common/test_bundle.h"
#include "common/test_paths.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace pilo::test {

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure, just like an open that fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}
}  // namespace

QByteArray readFileOrDie(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QByteArray devCaPem() {
    return readFileOrDie(pilo::test::devcertsDir() + QStringLiteral("/dev-ca.pem"));
}

TestBundle::TestBundle(const QString& serverUrl, const QByteArray& caPem,
                       const std::optional<QString>& shortVersion) {
    path_ = dir_.path() + QStringLiteral("/墨舟.app");
    QDir().mkpath(path_ + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(path_ + QStringLiteral("/Contents/Resources"));
    QByteArray plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>CFBundleIdentifier</key><string>com.pilo.zovizadud</string>\n";
    // With no version given, the plist omits the short-version key entirely.
    if (shortVersion) {
        plist += "<key>CFBundleShortVersionString</key><string>" + shortVersion->toUtf8() +
                 "</string>\n";
    }
    plist += "</dict>\n</plist>\n";
    writeFile(path_ + QStringLiteral("/Contents/Info.plist"), plist);
    // The configuration is a one-key JSON object holding serverUrl, written as given.
    writeFile(path_ + QStringLiteral("/Contents/Resources/public-config.json"),
              "{\"serverUrl\": \"" + serverUrl.toUtf8() + "\"}");
    writeFile(path_ + QStringLiteral("/Contents/Resources/server-ca.pem"), caPem);
}

}  // namespace pilo::test
