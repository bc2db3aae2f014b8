#pragma once

#include <QFile>
#include <QString>

#include <stdexcept>

namespace pilo::test {

// Adds a string entry to the Info.plist of the bundle at the path.
inline void addInfoString(const QString& bundlePath, const QString& key, const QString& value) {
    QFile file(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadWrite)) throw std::runtime_error("no Info.plist to change");
    QString plist = QString::fromUtf8(file.readAll());
    plist.replace(QStringLiteral("</dict>"),
                  QStringLiteral("<key>%1</key><string>%2</string>\n</dict>")
                      .arg(key.toHtmlEscaped(), value.toHtmlEscaped()));
    file.resize(0);
    file.write(plist.toUtf8());
}

}  // namespace pilo::test
