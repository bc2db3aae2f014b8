// The release tool as a release is cut: a real process from a built bundle to a package that
// staging accepts.
#include "platform/bundle_signature.h"
#include "platform/gateway_error.h"
#include "update/update_test_support.h"

#include <QFile>
#include <QProcess>

#include <openssl/pem.h>

#include <gtest/gtest.h>
#include "common/test_paths.h"

namespace pilo {
namespace {

const QString kTool = pilo::test::releaseTool();

QString writeKey(const QString& path, EVP_PKEY& key) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "wb"), std::fclose);
    PEM_write_PrivateKey(file.get(), &key, nullptr, nullptr, 0, nullptr, nullptr);
    return path;
}

int runTool(const QStringList& arguments, QString* errors = nullptr) {
    QProcess tool;
    tool.start(kTool, arguments);
    if (!tool.waitForFinished(120000)) return -1;
    if (errors) *errors = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(ReleaseTool, CutsAReleaseThatVerifiesAndStages) {
    test::UpdateWorld world;
    const QString built = world.dir.filePath("build/墨舟.app");
    test::makeBundle(built, {.marker = "built", .version = "1.0.0"});
    const QString codesignKey =
        writeKey(world.dir.filePath("codesign.pem"), *test::testSigningKey());
    const QString updateKey = writeKey(world.dir.filePath("update.pem"), *world.signer.key);
    const QString out = world.dir.filePath("releases");

    QString errors;
    ASSERT_EQ(runTool({"--bundle", built, "--version", "2.0.0", "--codesign-key", codesignKey,
                       "--update-key", updateKey, "--out", out, "--arch", test::kTestArch,
                       "--notes", "修复"},
                      &errors),
              0)
        << errors.toStdString();

    const QByteArray envelope = test::readTestFile(out + "/latest.json");
    const auto offered =
        NativeRelease::verify(envelope, world.signer.publicKey, "1.0.0", test::kTestArch);
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->first.version, "2.0.0");
    EXPECT_EQ(offered->first.notes, "修复");
    EXPECT_EQ(offered->first.releaseSeries, NativeRelease::kReleaseSeries);
    const QString image = out + "/PiloZovizadud-2.0.0-linux-x86_64.squashfs";
    EXPECT_EQ(offered->second.name, QFileInfo(image).fileName());
    EXPECT_TRUE(validFile(image, offered->second));
    // The built bundle itself is left as it was.
    EXPECT_TRUE(bundle_signature::verify(QFile::encodeName(built).toStdString(),
                                         test::testSigningPublicKey())
                    .empty());
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              2);

    const QString planPath =
        NativeAutoUpdate::stage(image, offered->second, "2.0.0", envelope, world.signer.publicKey,
                                test::kTestArch, UpdateOrigin::automatic, world.environment);
    EXPECT_EQ(test::markerOf(NativeUpdatePlan::read(planPath).staged), "built");
}

TEST(ReleaseTool, RefusesWhatWouldNotMakeAValidRelease) {
    QTemporaryDir dir;
    const QString built = dir.filePath("墨舟.app");
    test::makeBundle(built, {.version = "1.0.0"});
    const QString key = writeKey(dir.filePath("key.pem"), *test::testSigningKey());
    const QString notAKey = dir.filePath("not-a-key.pem");
    test::writeTestFile(notAKey, "-----BEGIN PRIVATE KEY-----\n");
    const QString other = dir.filePath("other.app");
    test::makeBundle(other, {.identifier = "com.pilo.zovizadud.desktop"});
    struct Case {
        const char* name;
        QStringList arguments;
        int status;
    } cases[] = {
        {"a version of two numbers",
         {"--bundle", built, "--version", "1.2", "--codesign-key", key, "--update-key", key,
          "--out", dir.filePath("a")},
         1},
        {"an unreadable key",
         {"--bundle", built, "--version", "1.2.0", "--codesign-key", notAKey, "--update-key", key,
          "--out", dir.filePath("b")},
         1},
        {"another application",
         {"--bundle", other, "--version", "1.2.0", "--codesign-key", key, "--update-key", key,
          "--out", dir.filePath("c")},
         1},
        {"no output folder", {"--bundle", built, "--version", "1.2.0"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTool(c.arguments), c.status);
        EXPECT_FALSE(QFileInfo::exists(c.arguments.last() + "/latest.json"));
    }
}

}  // namespace
}  // namespace pilo
