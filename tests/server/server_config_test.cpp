// A configuration the server cannot use stops it at start, with exit status 2 and a message that
// names the key and where it came from.
#include "common/test_paths.h"
#include "support/dev_service.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo::test {
namespace {

// Each case starts the real server with a minimal environment and, optionally, a config file. The
// server must exit with status 2, print "bad configuration" plus the offending key (or the file
// and line for a TOML syntax error), and never echo the secret.
TEST(ServerConfigTest, ABadSettingStopsTheServerNamingTheKey) {
    const struct {
        const char* name;
        QStringList environment;
        QByteArray file;  // the configuration file's text; empty: none
        QString named;    // what the message must name
    } cases[] = {
        {"EngineWithoutItsUrl", {"PILO_ENGINES=openai"}, {}, "openai.base_url"},
        {"UnknownEngine", {"PILO_ENGINES=glossary,bogus"}, {}, "PILO_ENGINES"},
        {"NotANumber", {"PILO_CACHE_BYTES=abc"}, {}, "PILO_CACHE_BYTES"},
        {"OutOfRange", {"PILO_RATE_PER_MINUTE=-5"}, {}, "PILO_RATE_PER_MINUTE"},
        {"KeyInTheFile", {}, "[openai]\napi_key = \"sk-secret\"\n", "openai.api_key"},
        {"UnknownKey", {}, "[translation]\nenginez = [\"glossary\"]\n", "translation.enginez"},
        {"NotToml", {}, "[translation\n", "pilo-server.toml:1"},
        {"WrongType", {}, "[translation]\nmax_upstream = \"many\"\n", "translation.max_upstream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Port 0 and the development certificate make the command line itself valid, so only the
        // configuration can stop the server.
        QStringList arguments{"--port", "0", "--cert", DevService::devCertPath("server.pem"),
                              "--key", DevService::devCertPath("server.key")};
        if (!c.file.isEmpty()) {
            QFile file(dir.filePath("pilo-server.toml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
            file.close();
            arguments << "--config" << file.fileName();
        }
        // Starting from an empty environment instead of the system one keeps the runner's own
        // PILO_ variables out. Only PATH is copied, and HOME points into the fresh temporary
        // directory.
        QProcessEnvironment environment;
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("HOME", dir.path());
        for (const QString& entry : c.environment) {
            // section splits at the first '=': "PILO_ENGINES=glossary,bogus" gives the key
            // PILO_ENGINES and the value "glossary,bogus".
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        }
        QProcess server;
        server.setProcessEnvironment(environment);
        server.start(pilo::test::serverProgram(), arguments);
        // A server that accepted the configuration would keep running, and this ten-second wait
        // would fail.
        ASSERT_TRUE(server.waitForFinished(10000)) << "the server started anyway";
        EXPECT_EQ(server.exitCode(), 2);
        const QString message = QString::fromUtf8(server.readAllStandardError());
        EXPECT_TRUE(message.contains("bad configuration")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
        // Only the KeyInTheFile case contains "sk-secret", but every message is checked for it.
        EXPECT_FALSE(message.contains("sk-secret")) << "a key is never repeated";
    }
}

}  // namespace
}  // namespace pilo::test
