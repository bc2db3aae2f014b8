#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace pilo::test {

QByteArray readFileOrDie(const QString& path);
// The development CA's certificate, as the build generated it.
QByteArray devCaPem();

// A throw-away application bundle with the given service URL and anchor.
class TestBundle {
  public:
    explicit TestBundle(const QString& serverUrl, const QByteArray& caPem = devCaPem(),
                        const std::optional<QString>& shortVersion = QStringLiteral("1.2.3"));
    const QString& path() const { return path_; }

  private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace pilo::test
