// The bundle signature tool as the installer runs it: a real process on a real folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include "common/test_paths.h"

namespace {

const QString kTool = pilo::test::codesignTool();
const QString kKey = pilo::test::codesignKey();

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

int run(const QStringList& arguments, QString* errorText = nullptr) {
    QProcess tool;
    tool.start(kTool, arguments);
    if (!tool.waitForFinished(60000)) return -1;
    if (errorText) *errorText = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

int verify(const QString& bundle, QString* errorText = nullptr) {
    return run(
        {QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"), bundle},
        errorText);
}

class SignedBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        bundle = dir.path() + QStringLiteral("/墨舟.app");
        writeFile(bundle + QStringLiteral("/Contents/Info.plist"), "<plist/>");
        writeFile(bundle + QStringLiteral("/Contents/MacOS/zovizadud"), "#!/bin/sh\n");
        QFile::setPermissions(bundle + QStringLiteral("/Contents/MacOS/zovizadud"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(bundle + QStringLiteral("/Contents/Resources/ui/复制 icon.png"), "png");
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources/empty"));
        ASSERT_TRUE(QFile::link(QStringLiteral("ui"),
                                bundle + QStringLiteral("/Contents/Resources/current")));
        ASSERT_EQ(run({QStringLiteral("--sign"), kKey, bundle}), 0);
    }

    QTemporaryDir dir;
    QString bundle;
};

TEST_F(SignedBundle, VerifiesAsSigned) {
    EXPECT_EQ(verify(bundle), 0);
    EXPECT_EQ(verify(bundle + QLatin1Char('/')), 0);
    EXPECT_TRUE(QFile::exists(bundle + QStringLiteral("/Contents/_CodeSignature/CodeResources")));
}

TEST_F(SignedBundle, AnyChangeFailsVerification) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"changed byte",
         [](const QString& b) {
             writeFile(b + QStringLiteral("/Contents/Info.plist"), "<plisT/>");
         }},
        {"added file",
         [](const QString& b) { writeFile(b + QStringLiteral("/Contents/Resources/extra"), ""); }},
        {"added folder",
         [](const QString& b) { QDir().mkpath(b + QStringLiteral("/Contents/Plugins")); }},
        {"removed file",
         [](const QString& b) {
             QFile::remove(b + QStringLiteral("/Contents/Resources/ui/复制 icon.png"));
         }},
        {"changed link",
         [](const QString& b) {
             const QString link = b + QStringLiteral("/Contents/Resources/current");
             QFile::remove(link);
             QFile::link(QStringLiteral("empty"), link);
         }},
        {"link replaced by its target's copy",
         [](const QString& b) {
             const QString link = b + QStringLiteral("/Contents/Resources/current");
             QFile::remove(link);
             QDir().mkpath(link);
         }},
        {"changed mode",
         [](const QString& b) {
             QFile::setPermissions(b + QStringLiteral("/Contents/MacOS/zovizadud"),
                                   QFile::ReadOwner | QFile::WriteOwner);
         }},
        {"edited listing",
         [](const QString& b) {
             const QString path = b + QStringLiteral("/Contents/_CodeSignature/CodeResources");
             QFile file(path);
             file.open(QIODevice::ReadOnly);
             QByteArray text = file.readAll();
             file.close();
             text.replace("0700", "0755");
             writeFile(path, text);
         }},
        {"removed signature",
         [](const QString& b) {
             QFile::remove(b + QStringLiteral("/Contents/_CodeSignature/CodeResources"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir copyDir;
        const QString copy = copyDir.path() + QStringLiteral("/墨舟.app");
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), bundle, copy}), 0);
        ASSERT_EQ(verify(copy), 0);
        c.change(copy);
        QString reason;
        EXPECT_EQ(verify(copy, &reason), 1);
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST_F(SignedBundle, ASignatureByAnotherKeyFails) {
    const QString otherKey = dir.path() + QStringLiteral("/other.pem");
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                 QStringLiteral("ed25519"), QStringLiteral("-out"), otherKey}),
              0);
    ASSERT_EQ(run({QStringLiteral("--sign"), otherKey, bundle}), 0);
    QString reason;
    EXPECT_EQ(verify(bundle, &reason), 1);
    EXPECT_TRUE(reason.contains(QStringLiteral("signature"))) << reason.toStdString();
}

TEST(CodesignTool, WrongUsageAndMissingBundlesFail) {
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({QStringLiteral("--verify"), QStringLiteral("--quick"), QStringLiteral("/x")}),
              2);
    EXPECT_EQ(verify(QStringLiteral("/nonexistent/墨舟.app")), 1);
    QTemporaryDir dir;
    EXPECT_EQ(verify(dir.path()), 1);
}

}  // namespace
