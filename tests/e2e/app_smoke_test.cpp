// The whole application from the development bundle, against the development service.
#include "support/dev_service.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// A copy of the development bundle installed in a throw-away home folder, pointed at a service.
class InstalledCopy {
  public:
    explicit InstalledCopy(const QString& serverUrl) {
        bundle_ = home_.path() + QStringLiteral("/Applications/墨舟.app");
        const QString source = QStringLiteral(PILO_BUNDLE_DIR);
        QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = bundle_ + from.mid(source.size());
            if (it.fileInfo().isDir()) {
                QDir().mkpath(to);
            } else {
                QDir().mkpath(QFileInfo(to).path());
                QFile::copy(from, to);
            }
        }
        QFile config(bundle_ + QStringLiteral("/Contents/Resources/public-config.json"));
        if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            config.write("{\"serverUrl\": \"" + serverUrl.toUtf8() + "\"}");
        }
    }

    QString executable() const { return bundle_ + QStringLiteral("/Contents/MacOS/zovizadud"); }
    QString home() const { return home_.path(); }

    void prepare(QProcess& process) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           home() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home());
        if (!environment.contains(QStringLiteral("DISPLAY"))) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        process.setProcessEnvironment(environment);
        process.setProgram(executable());
    }

  private:
    QTemporaryDir home_;
    QString bundle_;
};

// Reads standard output until a line starting with prefix arrives; answers that line.
QString waitForLine(QProcess& process, const QString& prefix, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(prefix)) return line;
        }
        if (process.state() == QProcess::NotRunning) break;
        process.waitForReadyRead(200);
    }
    return {};
}

TEST(AppSmoke, TranslatesTheSmokeTextThroughTheWindow) {
    test::DevService service;
    InstalledCopy copy(service.baseUrl());
    QProcess app;
    copy.prepare(app);
    app.setArguments({QStringLiteral("--smoke-text"), QStringLiteral("你好")});
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    const QString line = waitForLine(app, QStringLiteral("TRANSLATION_OK: "), 30000);
    EXPECT_EQ(line, QStringLiteral("TRANSLATION_OK: hello"))
        << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "smoke mode keeps running until terminated";
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(5000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "SIGTERM quits through the event loop";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(service.translations(), 1);
}

// The apply mode wins over every other argument; a plan it cannot read ends in its alert,
// which waits for the user, with nothing installed, started or written.
TEST(AppSmoke, ApplyUpdateWithAnUnreadablePlanOnlyShowsItsAlert) {
    InstalledCopy copy(QStringLiteral("https://127.0.0.1:1/"));
    QProcess app;
    copy.prepare(app);
    app.setArguments({QStringLiteral("--apply-update"), copy.home() + QStringLiteral("/plan.json"),
                      QStringLiteral("--smoke-text"), QStringLiteral("x")});
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    EXPECT_FALSE(app.waitForFinished(3000)) << "ended with " << app.exitCode();
    app.kill();
    app.waitForFinished();
    EXPECT_TRUE(app.readAllStandardOutput().isEmpty()) << "no translation was made";
    EXPECT_FALSE(QFileInfo::exists(copy.home() + QStringLiteral("/.local/share/PiloZovizadud")));
}

}  // namespace
}  // namespace pilo
