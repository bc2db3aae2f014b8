#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace pilo::test {

struct BundleOptions {
    QString identifier = QStringLiteral("com.pilo.zovizadud");
    bool singleInstanceKey = true;
    // What the bundle's signature tool answers.
    int signatureToolStatus = 0;
    // Tells copies apart: the content of Contents/Resources/marker.
    QByteArray marker = "new";
};

inline void writeTestFile(const QString& path, const QByteArray& bytes,
                          QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    file.close();
    QFile::setPermissions(path, permissions);
}

inline QByteArray readTestFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A minimal application bundle whose executable and signature tool are shell scripts.
inline void makeBundle(const QString& path, const BundleOptions& options = {}) {
    QByteArray plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>CFBundleIdentifier</key><string>" +
        options.identifier.toUtf8() +
        "</string>\n<key>CFBundleName</key><string>墨舟</string>\n"
        "<key>CFBundleExecutable</key><string>zovizadud</string>\n";
    if (options.singleInstanceKey)
        plist += "<key>PiloSingleInstanceVersion</key><integer>1</integer>\n";
    plist += "</dict>\n</plist>\n";
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    writeTestFile(path + QStringLiteral("/Contents/Info.plist"), plist);
    writeTestFile(path + QStringLiteral("/Contents/MacOS/zovizadud"), "#!/bin/sh\n", executable);
    writeTestFile(path + QStringLiteral("/Contents/MacOS/pilo-codesign"),
                  "#!/bin/sh\nexit " + QByteArray::number(options.signatureToolStatus) + "\n",
                  executable);
    writeTestFile(path + QStringLiteral("/Contents/Resources/marker"), options.marker);
}

inline QByteArray markerOf(const QString& bundle) {
    return readTestFile(bundle + QStringLiteral("/Contents/Resources/marker"));
}

}  // namespace pilo::test
