/*
 * Checks how ServerTrust turns a bundle's configuration and CA certificate into an origin and a
 * trust anchor, and which inputs it refuses. Most cases go through failureOf, which calls
 * fromResources on raw bytes and turns the outcome into an Error value, so a whole table of inputs
 * can be checked in one loop. Resource problems fail in the GatewayError domain with kIncomplete
 * or kBadCertificate, while JSON syntax errors keep some other, non-empty domain. Bundle-based
 * tests cover reading a complete bundle and a bundle with a resource file removed.
 */
#include "common/test_bundle.h"
#include "platform/bundle.h"
#include "platform/gateway_error.h"
#include "service/server_trust.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pilo {
namespace {

const QString kIncomplete = QString::fromUtf8("应用资源不完整，请重新安装墨舟。");
const QString kBadCertificate = QString::fromUtf8("无法验证服务证书。");

// The error a construction fails with, or an empty domain when it succeeds.
Error failureOf(const QByteArray& config, const QByteArray& pem) {
    try {
        ServerTrust::fromResources(config, pem);
    } catch (const Error& error) {
        return error;
    }
    return Error(QString(), 0, QString());
}

TEST(ServerTrust, ReadsOriginAndAnchorFromTheBundle) {
    test::TestBundle bundle(QStringLiteral("https://127.0.0.1:4711/base/"));
    const ServerTrust trust{Bundle(bundle.path())};
    EXPECT_EQ(trust.origin().toString(), "https://127.0.0.1:4711/base/");
    EXPECT_FALSE(trust.certificateDer().isEmpty());
    EXPECT_TRUE(trust.anchorPem().startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_TRUE(trust.acceptsChallengeHost("127.0.0.1"));
    EXPECT_FALSE(trust.acceptsChallengeHost("localhost")) << "exact host comparison";
}

// Refused configurations include a missing serverUrl, an http or upper-case HTTPS scheme, an empty
// host, an extra port key beside a valid URL, and any JSON value that is not an object. Truncated
// input, two top-level values, stray trailing text and empty input are syntax errors instead.
TEST(ServerTrust, RefusesUnusableConfiguration) {
    const QByteArray pem = test::devCaPem();
    struct Case {
        const char* config;
        QString message;  // empty: a JSON syntax error, passed on unchanged
    } cases[] = {
        {R"({})", kIncomplete},
        {R"({"serverUrl": "http://127.0.0.1/"})", kIncomplete},
        {R"({"serverUrl": "HTTPS://127.0.0.1/"})", kIncomplete},
        {R"({"serverUrl": "https:///path"})", kIncomplete},
        {R"({"serverUrl": "https://127.0.0.1/", "port": 443})", kIncomplete},
        {R"(["https://127.0.0.1/"])", kIncomplete},
        // Valid JSON that is not an object is an incomplete resource, not a syntax error.
        {R"(null)", kIncomplete},
        {R"( "https://127.0.0.1/" )", kIncomplete},
        {R"(4711)", kIncomplete},
        {R"(true)", kIncomplete},
        {R"([])", kIncomplete},
        {R"({"serverUrl": )", QString()},
        {R"(null null)", QString()},
        {R"(1, 2)", QString()},
        {R"(1] [2)", QString()},
        {R"()", QString()},
    };
    for (const auto& c : cases) {
        const Error error = failureOf(c.config, pem);
        // Syntax errors must come from another non-empty domain. Every other case must be a
        // GatewayError carrying the expected message.
        if (c.message.isEmpty()) {
            EXPECT_NE(error.domain(), GatewayError::domainName()) << c.config;
            EXPECT_FALSE(error.domain().isEmpty()) << c.config;
        } else {
            EXPECT_EQ(error.domain(), GatewayError::domainName()) << c.config;
            EXPECT_EQ(error.localizedDescription(), c.message) << c.config;
        }
    }
}

// Each bad PEM fails with kBadCertificate: CRLF line endings, base64 that is not a DER
// certificate, an extra base64 line before the end marker, and text with no PEM structure. The
// untouched PEM succeeds, and so does a copy with blank lines added.
TEST(ServerTrust, PemIsDecodedStrictly) {
    const QByteArray config = R"({"serverUrl": "https://127.0.0.1/"})";
    const QByteArray pem = test::devCaPem();
    QByteArray crlf = pem;
    crlf.replace("\n", "\r\n");
    QByteArray notACertificate = "-----BEGIN CERTIFICATE-----\n" +
                                 QByteArray("hello world, not DER").toBase64() +
                                 "\n-----END CERTIFICATE-----\n";
    QByteArray trailingJunk = pem;
    trailingJunk.insert(pem.indexOf("-----END"), "AAAA\n");
    for (const QByteArray& bad :
         {crlf, notACertificate, trailingJunk, QByteArray("----\n%%%%\n")}) {
        EXPECT_EQ(failureOf(config, bad).localizedDescription(), kBadCertificate)
            << bad.left(40).constData();
    }
    EXPECT_TRUE(failureOf(config, pem).domain().isEmpty());
    QByteArray blankLines = pem;
    blankLines.replace("\n", "\n\n");
    EXPECT_TRUE(failureOf(config, blankLines).domain().isEmpty()) << "empty lines are dropped";
}

TEST(ServerTrust, MissingResourcesMeanAnIncompleteInstallation) {
    // A fresh bundle per file means exactly one resource is missing at a time. Either missing file
    // gives kIncomplete.
    for (const char* missing : {"public-config.json", "server-ca.pem"}) {
        test::TestBundle bundle(QStringLiteral("https://127.0.0.1/"));
        QFile::remove(bundle.path() + "/Contents/Resources/" + missing);
        try {
            ServerTrust trust{Bundle(bundle.path())};
            ADD_FAILURE() << missing;
        } catch (const Error& error) {
            EXPECT_EQ(error.localizedDescription(), kIncomplete) << missing;
        }
    }
}

}  // namespace
}  // namespace pilo
