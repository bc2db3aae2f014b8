// The development service over real HTTPS, driven the way the app and the other tests use it.
#include "common/test_paths.h"
#include "support/dev_service.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace pilo::test {
namespace {

using namespace std::chrono_literals;

// Parses a response body. If the body is not valid JSON or not an object, it records a non-fatal
// failure showing the first 200 bytes. It still returns document.object(), which is empty in that
// case, so later checks fail on their own.
QJsonObject parseObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body.left(200).toStdString();
    EXPECT_TRUE(document.isObject()) << body.left(200).toStdString();
    return document.object();
}

// A Chinese-to-English request that the glossary turns into "hello", reused by the fault tests
// below.
const QJsonObject kHello{{"text", "你好"}, {"direction", "zh_to_en"}};

TEST(DevServiceTest, TranslatesTextAndLinesUnderTheCurrentRevision) {
    DevService service(DevServiceOptions{.revision = "r-1"});

    const auto [textStatus, textBody] = service.post("zovizadud", kHello);
    EXPECT_EQ(textStatus, 200);
    EXPECT_EQ(parseObject(textBody),
              (QJsonObject{{"translation", "hello"}, {"cache_revision", "r-1"}}));

    // The revision changes between the two posts, so each answer's cache_revision shows the
    // revision current when it was served.
    service.setRevision("r-2");
    const QJsonObject linesRequest{{"text", "Hello world\ngood morning"},
                                   {"lines", QJsonArray{"Hello world", "good morning"}},
                                   {"direction", "en_to_zh"}};
    const auto [linesStatus, linesBody] = service.post("zovizadud", linesRequest);
    EXPECT_EQ(linesStatus, 200);
    EXPECT_EQ(parseObject(linesBody), (QJsonObject{{"lines", QJsonArray{"你好世界", "早上好"}},
                                                   {"cache_revision", "r-2"}}));

    // Only the two successful posts are counted. lastRequest holds the second one's path, headers
    // and body exactly as sent.
    EXPECT_EQ(service.translations(), 2);
    const QJsonObject last = service.lastRequest();
    EXPECT_EQ(last["path"], "/zovizadud");
    EXPECT_EQ(last["headers"]["X-Pilo-Version"], "test");
    EXPECT_EQ(last["headers"]["X-Pilo-Account"], "1");
    EXPECT_EQ(last["body"], linesRequest);
}

TEST(DevServiceTest, RefusesMalformedTokensAndBodies) {
    DevService service;
    const QString valid = DevService::testToken();
    // Four tokens are tried: empty, one character short, one too long, and the last character
    // replaced by '+'. Each gets 401 and the same Chinese re-login message.
    for (const QString& token :
         {QString(), valid.chopped(1), valid + "a", valid.chopped(1) + "+"}) {
        const auto [status, body] = service.post("zovizadud", kHello, token);
        EXPECT_EQ(status, 401) << token.toStdString();
        EXPECT_EQ(parseObject(body)["message"], "登录已失效，请重新登录。");
    }
    // The body is truncated JSON and is answered 400. Neither it nor the 401s above increase
    // translations().
    const auto [status, body] = service.postBytes("fault/json500/zovizadud", "{\"text\":");
    EXPECT_EQ(status, 400);
    EXPECT_EQ(parseObject(body)["message"], "请求格式不正确。");
    EXPECT_EQ(service.translations(), 0);
}

TEST(DevServiceTest, SizeFaultAnswersExactlyThatManyBytes) {
    DevService service;
    // The two sizes are one byte apart. Each body must be exactly that many bytes and still parse
    // to the normal translation.
    for (const int size : {128000, 128001}) {
        const auto [status, body] =
            service.post(QStringLiteral("fault/size/%1/zovizadud").arg(size), kHello);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(body.size(), size);
        EXPECT_EQ(parseObject(body)["translation"], "hello");
    }
}

TEST(DevServiceTest, SlowAnswerIsLeadingWhitespaceThenTheAnswer) {
    DevService service;
    // Here the body starts with a space before the JSON object. A JSON parser skips leading
    // whitespace, so it still parses, and the request counts as translated, not aborted.
    const auto [status, body] = service.post("fault/slow/200/zovizadud", kHello);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(body.startsWith(' '));
    EXPECT_EQ(parseObject(body)["translation"], "hello");
    EXPECT_EQ(service.translations(), 1);
    EXPECT_EQ(service.aborted(), 0);
}

TEST(DevServiceTest, SilentAnswerIsTheBareAnswerAfterTheDelay) {
    DevService service;
    const auto [status, body] = service.post("fault/silent/200/zovizadud", kHello);
    EXPECT_EQ(status, 200);
    // Unlike the slow fault, nothing comes before the object, so the first byte is '{'.
    EXPECT_TRUE(body.startsWith('{')) << body.toStdString();
    EXPECT_EQ(parseObject(body)["translation"], "hello");
    EXPECT_EQ(service.translations(), 1);
    EXPECT_EQ(service.aborted(), 0);
}

TEST(DevServiceTest, ClientHangingUpOnSlowAnswerCountsAsAborted) {
    DevService service;
    {
        // A raw SSLClient is used so the test can hang up mid-body. The development CA lets
        // certificate verification succeed.
        httplib::SSLClient client("127.0.0.1", service.port());
        client.set_ca_cert_path(DevService::devCertPath("dev-ca.pem").toStdString());
        client.enable_server_certificate_verification(true);
        httplib::Request request;
        request.method = "POST";
        request.path = "/fault/slow/60000/zovizadud";
        request.headers = {{"Authorization", "Bearer " + DevService::testToken().toStdString()},
                           {"Content-Type", "application/json"}};
        request.body = QJsonDocument(kHello).toJson(QJsonDocument::Compact).toStdString();
        // Hang up on the first byte of the body.
        request.content_receiver = [](const char*, size_t, uint64_t, uint64_t) { return false; };
        // Returning false from content_receiver makes httplib cancel the transfer and report
        // Error::Canceled.
        EXPECT_EQ(client.send(request).error(), httplib::Error::Canceled);
    }

    // The server notices the hang-up on its own schedule, so the counter is polled every 50 ms for
    // up to 30 s. The answer never finished, so translations stays 0.
    const QDeadlineTimer deadline(30s);
    while (service.aborted() == 0 && !deadline.hasExpired()) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(service.aborted(), 1);
    EXPECT_EQ(service.translations(), 0);
}

TEST(DevServiceTest, ReleaseRoutesServeOnlyFilesDirectlyInTheFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("releases/sub"));
    auto write = [&dir](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("releases/latest.json", R"({"version":"1.2.3"})");
    write("releases/sub/inner.bin", "inner");
    write("secret.txt", "secret");
    // "outside" is a symlink inside releases that points at a file outside it, so serving it would
    // leak secret.txt.
    ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), dir.filePath("releases/outside")));

    DevService service(DevServiceOptions{.releasesDir = dir.filePath("releases")});
    const auto [status, body] = service.get("updates/latest.json");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, R"({"version":"1.2.3"})");

    // Each of these must get 404 with "not found". The list covers parent references written raw
    // or percent-encoded (slash, backslash, dots), the symlink, a subfolder, a nested file reached
    // through an encoded slash, the folder itself, an encoded NUL suffix and a missing file.
    for (const char* path :
         {"updates/../secret.txt", "updates/..%2Fsecret.txt", "updates/..%5Csecret.txt",
          "updates/%2E%2E", "updates/outside", "updates/sub", "updates/sub%2Finner.bin", "updates/",
          "updates/latest.json%00", "updates/missing.json"}) {
        const auto [refusedStatus, refusedBody] = service.get(path);
        EXPECT_EQ(refusedStatus, 404) << path;
        EXPECT_EQ(parseObject(refusedBody)["message"], "not found") << path;
    }
}

TEST(DevServiceTest, BadCommandLinesExitWithStatusTwo) {
    const QString cert = DevService::devCertPath("server.pem");
    const QString key = DevService::devCertPath("server.key");
    // The cases are: no arguments, a certificate without a key, a non-numeric port, a missing
    // releases folder and an unknown flag.
    const QStringList cases[] = {
        {},
        {"--cert", cert},
        {"--cert", cert, "--key", key, "--port", "http"},
        {"--cert", cert, "--key", key, "--releases", "/nonexistent/releases"},
        {"--cert", cert, "--key", key, "--verbose"},
    };
    for (const QStringList& arguments : cases) {
        QProcess process;
        process.start(pilo::test::serverProgram(), arguments);
        ASSERT_TRUE(process.waitForFinished(10000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }

    // The DevService constructor must throw runtime_error naming the missing path. ADD_FAILURE
    // runs only if construction returns normally.
    try {
        DevService service(DevServiceOptions{.certFile = "/nonexistent.pem"});
        ADD_FAILURE() << "a service without its certificate started";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent.pem"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace pilo::test
