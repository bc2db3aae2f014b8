// The gateway over real HTTPS against the development service.
#include "common/event_loop.h"
#include "common/outcome.h"
#include "common/test_bundle.h"
#include "common/test_paths.h"
#include "platform/bundle.h"
#include "platform/smoke_output.h"
#include "service/https_session.h"
#include "service/server_trust.h"
#include "support/dev_service.h"
#include "support/plain_http_listener.h"
#include "translation/gateway.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace pilo {
namespace {

using namespace std::chrono_literals;

const QString kTransport = QString::fromUtf8("连接中断或超时，请检查网络后重试。");
const QString kTimeout = QString::fromUtf8("连接超时，请重试。");
const QString kUnavailable = QString::fromUtf8("服务暂时不可用，请稍后重试。");

class GatewayHttpsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service = new test::DevService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override { service->reset(); }

    std::unique_ptr<Gateway> makeGateway(const QString& prefix = {},
                                         Gateway::SessionConfiguration configuration = {},
                                         std::optional<QString> version = QStringLiteral("1.2.3")) {
        bundles.push_back(std::make_unique<test::TestBundle>(service->baseUrl(prefix),
                                                             test::devCaPem(), version));
        return std::make_unique<Gateway>(Bundle(bundles.back()->path()), support.path(),
                                         Gateway::Transport(), configuration);
    }
    static QString translate(Gateway& gateway, const QString& text,
                             TranslationDirection direction = TranslationDirection::zhToEn) {
        test::Outcome<QString> outcome;
        gateway.zovizadud(text, direction, outcome.callback());
        EXPECT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }, 20000));
        return outcome.text();
    }

    static test::DevService* service;
    QTemporaryDir support;
    std::vector<std::unique_ptr<test::TestBundle>> bundles;
};

test::DevService* GatewayHttpsTest::service = nullptr;

TEST_F(GatewayHttpsTest, TranslatesBothModesWithTheHeadersAndCachesTheAnswers) {
    auto gateway = makeGateway();
    EXPECT_EQ(translate(*gateway, "你好"), "hello");
    const QJsonObject request = service->lastRequest();
    const QJsonObject headers = request.value("headers").toObject();
    auto header = [&](const QString& name) {
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toString();
        }
        return QString();
    };
    EXPECT_EQ(header("Content-Type"), "application/json");
    EXPECT_EQ(header("X-Pilo-Account"), "1");
    EXPECT_EQ(header("X-Pilo-Version"), "1.2.3");
    EXPECT_TRUE(
        QRegularExpression("^Bearer [A-Za-z0-9_-]{43}$").match(header("Authorization")).hasMatch());
    EXPECT_EQ(request.value("body").toObject(),
              (QJsonObject{{"text", "你好"}, {"direction", "zh_to_en"}}));

    test::Outcome<QStringList> lines;
    gateway->zovizadudLines({"hello", "good morning"}, TranslationDirection::enToZh,
                            lines.callback());
    ASSERT_TRUE(test::waitUntil([&] { return lines.calls > 0; }));
    EXPECT_EQ(lines.text(), "你好|早上好");
    EXPECT_EQ(service->translations(), 2);

    EXPECT_EQ(translate(*gateway, "你好"), "hello");
    EXPECT_EQ(service->translations(), 2) << "answered from the cache without a request";
}

TEST_F(GatewayHttpsTest, MissingVersionIsSentAsZeros) {
    auto gateway = makeGateway({}, {}, std::nullopt);
    EXPECT_EQ(translate(*gateway, "谢谢"), "thank you");
    const QJsonObject headers = service->lastRequest().value("headers").toObject();
    QString version;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare("X-Pilo-Version", Qt::CaseInsensitive) == 0)
            version = it.value().toString();
    }
    EXPECT_EQ(version, "0.0.0");
}

TEST_F(GatewayHttpsTest, AnswerRulesOverHttps) {
    struct Case {
        const char* prefix;
        QString expected;
    } cases[] = {
        {"fault/size/128000/", "hello"},
        {"fault/size/128001/", "error:" + kTransport},
        {"fault/html500/", "error:" + kTransport},
        {"fault/json500/", "error:" + QString::fromUtf8("服务维护中，请稍后再试。")},
        {"fault/json401/", "error:" + kUnavailable},
        {"fault/notjson/", "error:" + kTransport},
        {"fault/array/", "error:" + kTransport},
        {"fault/empty/", "error:" + kTransport},
        {"fault/blank/", "error:" + QString::fromUtf8("没有收到有效结果，请重试。")},
        // Not followed: the 302 itself is the answer, a JSON object without a message.
        {"fault/redirect/", "error:" + kUnavailable},
    };
    for (const auto& c : cases) {
        auto gateway = makeGateway(c.prefix);
        EXPECT_EQ(translate(*gateway, "你好"), c.expected) << c.prefix;
    }
    auto lines = makeGateway("fault/lines-short/");
    test::Outcome<QStringList> outcome;
    lines->zovizadudLines({"你好", "世界"}, TranslationDirection::zhToEn, outcome.callback());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.text(), "error:" + QString::fromUtf8("译文行数不匹配，请重新翻译。"));
}

TEST_F(GatewayHttpsTest, NewCacheRevisionEmptiesTheCache) {
    auto gateway = makeGateway();
    translate(*gateway, "你好");
    service->setRevision("dev-2");
    translate(*gateway, "世界");  // answered under the new revision: the cache restarts
    translate(*gateway, "你好");
    EXPECT_EQ(service->translations(), 3);
}

// A trust folder laid out as the system's: the CA under its subject-hash name (as
// `openssl rehash` names it) and as the CA bundle file.
class TrustFolder {
  public:
    explicit TrustFolder(const QByteArray& caPem) {
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(caPem.constData(), static_cast<int>(caPem.size())), &BIO_free);
        const std::unique_ptr<X509, decltype(&X509_free)> certificate(
            PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
        if (!certificate) throw std::runtime_error("not a PEM certificate");
        const QString hashName =
            QString::asprintf("%08lx.0", X509_subject_name_hash(certificate.get()));
        for (const QString& name : {hashName, QStringLiteral("ca-certificates.crt")}) {
            QFile file(dir_.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(caPem) != caPem.size())
                throw std::runtime_error("cannot write " + name.toStdString());
        }
    }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

class SmokeCapture {
  public:
    SmokeCapture() {
        smoke::setEnabled(true);
        ::testing::internal::CaptureStdout();
    }
    QString finish() {
        smoke::setEnabled(false);
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }
};

TEST_F(GatewayHttpsTest, CertificateFromAnotherAuthorityIsRefused) {
    test::DevService impostor({test::DevService::devCertPath("other-server.pem"),
                               test::DevService::devCertPath("other-server.key")});
    test::TestBundle bundle(impostor.baseUrl());
    Gateway gateway(Bundle(bundle.path()), support.path(), {}, {});
    SmokeCapture capture;
    const QString result = translate(gateway, "你好");
    const QString output = capture.finish();
    EXPECT_EQ(result, "error:" + kTransport);
    EXPECT_TRUE(output.contains("TLS_CHALLENGE: ServerTrust 127.0.0.1 expected 127.0.0.1\n"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("\nTRUST_ERROR: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("\nCONNECTION_ERROR: ")) << output.toStdString();
}

// The system store is swapped only inside the probe's own mount namespace, so the machine never
// trusts the other authority, not even when the test is killed.
TEST_F(GatewayHttpsTest, AuthorityTrustedBySystemStoreButNotShippedIsRefused) {
    test::DevService impostor({test::DevService::devCertPath("other-server.pem"),
                               test::DevService::devCertPath("other-server.key")});
    test::TestBundle bundle(impostor.baseUrl());
    TrustFolder systemStore(test::readFileOrDie(test::DevService::devCertPath("other-ca.pem")));
    QProcess probe;
    probe.start(pilo::test::trustProbeProgram(), {systemStore.path(), bundle.path()});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 77) {
        GTEST_SKIP() << errors.trimmed().toStdString();
    }
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << (output + errors).toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << (output + errors).toStdString();
    // Without these the namespace proves nothing: clients keeping either system default must
    // trust the impostor there.
    ASSERT_TRUE(output.contains("FOLDER_ONLY: accepted\n")) << output.toStdString();
    ASSERT_TRUE(output.contains("FILE_ONLY: accepted\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("PINNED: transportError ")) << output.toStdString();
}

TEST_F(GatewayHttpsTest, TlsChallengeIsPrintedOncePerPresentedCertificate) {
    test::PlainHttpListener plain;
    test::TestBundle plainBundle(plain.httpsUrl());
    Gateway plainGateway(Bundle(plainBundle.path()), support.path(), {}, {});
    auto gateway = makeGateway();

    SmokeCapture capture;
    const QString plainResult = translate(plainGateway, "你好");
    const QString plainOutput = capture.finish();
    EXPECT_EQ(plainResult, "error:" + kTransport);
    EXPECT_EQ(plain.connections(), 1);
    EXPECT_FALSE(plainOutput.contains("TLS_CHALLENGE: ")) << "no certificate was presented\n"
                                                          << plainOutput.toStdString();
    EXPECT_TRUE(plainOutput.contains("CONNECTION_ERROR: ")) << plainOutput.toStdString();

    // The second translation goes over the first one's connection: one certificate presented,
    // one challenge.
    SmokeCapture second;
    EXPECT_EQ(translate(*gateway, "你好"), "hello");
    EXPECT_EQ(translate(*gateway, "世界"), "world");
    const QString output = second.finish();
    EXPECT_EQ(output.count("TLS_CHALLENGE: "), 1) << output.toStdString();
    EXPECT_EQ(output.count("TLS_CHALLENGE: ServerTrust 127.0.0.1 expected 127.0.0.1\n"), 1)
        << output.toStdString();
    EXPECT_EQ(service->translations(), 2);
    EXPECT_EQ(service->translationConnections(), 1);
}

// Translations keep their connection; one that ended is replaced by a new connection, which is
// checked as the first was: a certificate from another authority on the same address is refused
// although the address was trusted a moment ago, and the genuine service is reached again.
TEST_F(GatewayHttpsTest, ANewConnectionAfterTheServiceWentIsCheckedAgain) {
    const int port = [] {
        test::DevService probe;
        return probe.port();
    }();
    auto genuine = std::make_unique<test::DevService>(test::DevServiceOptions{.port = port});
    test::TestBundle bundle(genuine->baseUrl());
    auto gateway = std::make_unique<Gateway>(Bundle(bundle.path()), support.path(),
                                             Gateway::Transport(), Gateway::SessionConfiguration());
    EXPECT_EQ(translate(*gateway, "你好"), "hello");
    EXPECT_EQ(translate(*gateway, "世界"), "world");
    EXPECT_EQ(genuine->translationConnections(), 1);
    // Gone at once, with the connection the gateway keeps.
    genuine->kill();
    genuine.reset();

    {
        test::DevService impostor({.certFile = test::DevService::devCertPath("other-server.pem"),
                                   .keyFile = test::DevService::devCertPath("other-server.key"),
                                   .port = port});
        SmokeCapture capture;
        EXPECT_EQ(translate(*gateway, "中国"), "error:" + kTransport);
        const QString output = capture.finish();
        EXPECT_TRUE(output.contains("TLS_CHALLENGE: ServerTrust 127.0.0.1 expected 127.0.0.1\n"))
            << output.toStdString();
        EXPECT_TRUE(output.contains("\nTRUST_ERROR: ")) << output.toStdString();
    }

    test::DevService back({.port = port});
    EXPECT_EQ(translate(*gateway, "中国"), "China");
    EXPECT_EQ(back.translations(), 1);
    // Its kept connection closes before the service stops.
    gateway.reset();
}

TEST_F(GatewayHttpsTest, HostNameMissingFromTheCertificateIsRefused) {
    test::DevService misnamed({test::DevService::devCertPath("wrong-host.pem"),
                               test::DevService::devCertPath("wrong-host.key")});
    test::TestBundle bundle(misnamed.baseUrl());
    Gateway gateway(Bundle(bundle.path()), support.path(), {}, {});
    SmokeCapture capture;
    EXPECT_EQ(translate(gateway, "你好"), "error:" + kTransport);
    const QString output = capture.finish();
    EXPECT_TRUE(output.contains("TRUST_ERROR: ")) << output.toStdString();
}

TEST_F(GatewayHttpsTest, AnotherHostIsRefusedEvenWithAValidCertificate) {
    // The development certificate also names "localhost": only the origin's host may be answered.
    test::TestBundle bundle(service->baseUrl());
    HttpsSession session(std::make_shared<const ServerTrust>(Bundle(bundle.path())));
    HttpsRequest request;
    request.url = QUrl(QStringLiteral("https://localhost:%1/zovizadud").arg(service->port()));
    request.body = R"({"text":"你好","direction":"zh_to_en"})";
    HttpsTask task;
    SmokeCapture capture;
    const HttpsOutcome outcome = session.send(request, task, 20s, 128000);
    const QString output = capture.finish();
    EXPECT_EQ(outcome.kind, HttpsOutcome::Kind::transportError);
    EXPECT_TRUE(output.contains("TLS_CHALLENGE: ServerTrust localhost expected 127.0.0.1"))
        << output.toStdString();
    EXPECT_EQ(service->translations(), 0);
}

TEST_F(GatewayHttpsTest, SecondTranslationAbortsTheFirstTransfer) {
    auto gateway = makeGateway("fault/slow/1500/");
    test::Outcome<QString> first, second;
    gateway->zovizadud("你好", TranslationDirection::zhToEn, first.callback());
    ASSERT_TRUE(test::waitUntil([&] { return service->received() == 1; }))
        << "the first transfer never reached the service";
    gateway->zovizadud("世界", TranslationDirection::zhToEn, second.callback());
    ASSERT_TRUE(test::waitUntil([&] { return second.calls > 0; }));
    EXPECT_EQ(second.text(), "world");
    EXPECT_TRUE(test::waitUntil([&] { return service->aborted() == 1; }));
    test::spinFor(200);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(service->translations(), 1);
}

// The request timeout limits the wait for more data; the wait limit, the whole answer.
TEST_F(GatewayHttpsTest, WaitLimitEndsASlowAnswerAndRequestTimeoutASilentOne) {
    // The shipped limits, scaled down: the request timeout just under the wait limit.
    const Gateway::SessionConfiguration shipped;
    Gateway::SessionConfiguration scaled;
    scaled.requestTimeout = shipped.requestTimeout / 100;
    scaled.waitLimit = shipped.waitLimit / 100;
    Gateway::SessionConfiguration shortWait;
    shortWait.waitLimit = 300ms;
    Gateway::SessionConfiguration shortTimeout;
    shortTimeout.requestTimeout = 300ms;
    struct Case {
        const char* prefix;  // slow: a byte every 20 ms, then the answer; silent: nothing
        Gateway::SessionConfiguration configuration;
        QString expected;
        int aborted;  // hang-ups the service saw, -1: either (a silent answer may still get out)
    } cases[] = {
        {"fault/slow/3000/", scaled, "error:" + kTimeout, 1},
        {"fault/slow/3000/", shortWait, "error:" + kTimeout, 1},
        {"fault/slow/1000/", shortTimeout, "hello", 0},
        {"fault/silent/2000/", scaled, "error:" + kTransport, -1},
        {"fault/silent/2000/", shortTimeout, "error:" + kTransport, -1},
    };
    for (const auto& c : cases) {
        service->reset();
        auto gateway = makeGateway(c.prefix, c.configuration);
        EXPECT_EQ(translate(*gateway, "你好"), c.expected)
            << c.prefix << " " << c.configuration.requestTimeout.count() << "/"
            << c.configuration.waitLimit.count();
        // The service has finished with the request before the next row starts.
        EXPECT_TRUE(test::waitUntil([&] {
            return service->aborted() + service->translations() == 1;
        })) << c.prefix;
        if (c.aborted >= 0) {
            EXPECT_EQ(service->aborted(), c.aborted) << c.prefix;
        }
    }
}

TEST_F(GatewayHttpsTest, StopCancelsTheTransferAndSilencesTheCompletion) {
    auto gateway = makeGateway("fault/slow/3000/");
    test::Outcome<QString> outcome;
    gateway->zovizadud("你好", TranslationDirection::zhToEn, outcome.callback());
    ASSERT_TRUE(test::waitUntil([&] { return service->received() == 1; }))
        << "the transfer never reached the service";
    gateway->stop();
    EXPECT_TRUE(test::waitUntil([&] { return service->aborted() == 1; }));
    gateway.reset();
    test::spinFor(100);
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(GatewayHttpsTest, DownloadAnnouncingTooManyBytesIsCancelled) {
    test::TestBundle bundle(service->baseUrl());
    HttpsSession session(std::make_shared<const ServerTrust>(Bundle(bundle.path())));
    HttpsRequest request;
    request.method = "GET";
    request.url = QUrl(service->baseUrl("fault/bigdownload/image.dmg"));
    HttpsTask task;
    const HttpsOutcome outcome = session.download(request, task, support.path() + "/download", 20s);
    EXPECT_EQ(outcome.kind, HttpsOutcome::Kind::cancelled);
    EXPECT_TRUE(outcome.downloadTooLarge);
    EXPECT_LT(QFileInfo(support.path() + "/download").size(), 10'000'000);
}

}  // namespace
}  // namespace pilo
