/*
 * Builds the server's trust settings from two bundled resources: a JSON config whose "serverUrl"
 * gives the HTTPS origin, and a PEM certificate that becomes the only trust anchor. Each resource
 * is read with a size cap and then parsed strictly. Malformed content throws GatewayError, while a
 * file that cannot be opened, text that is not valid UTF-8 or JSON that does not parse throw
 * Error. The certificate goes through strict base64, a complete DER parse and a re-encode to PEM,
 * and both the DER bytes and the re-encoded PEM are kept. The bundle constructor and fromResources
 * share the same parse functions, so both follow the same rules.
 */
#include "service/server_trust.h"

#include "platform/bundle.h"
#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/file_texts.h"
#include "platform/gateway_error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace pilo {

namespace {

constexpr qint64 kMaxResourceBytes = 1 << 20;

QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("NSCocoaErrorDomain"), 256,
            (file_texts::kCannotRead + QStringLiteral("“%1”：%2")).arg(path, file.errorString()));
    }
    // Reading one byte past the cap tells a file of exactly 1 MiB, which is accepted, from a
    // longer one, which is rejected, without reading the rest.
    QByteArray bytes = file.read(kMaxResourceBytes + 1);
    if (bytes.size() > kMaxResourceBytes) throw GatewayError(gatewayMessages::kResourcesIncomplete);
    return bytes;
}

// Qt's parser takes only an object or an array at the top, so a lone scalar ("null", a string)
// would otherwise pass for a syntax error; inside an array it parses as one element.
bool isLoneJsonValue(const QByteArray& json) {
    // For example, "null" becomes "[null]" with one element, so it counts as a lone value. "1,2"
    // becomes "[1,2]" with two elements and stays a syntax error, as does empty input, which
    // becomes "[]".
    QJsonParseError parseError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + json + ']', &parseError);
    return parseError.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

QUrl parseOrigin(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Valid JSON of the wrong kind is a broken resource, not unreadable text.
        if (isLoneJsonValue(json)) throw GatewayError(gatewayMessages::kResourcesIncomplete);
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 3840,
                    QStringLiteral("应用配置不是有效的 JSON：%1").arg(parseError.errorString()));
    }
    if (!document.isObject()) throw GatewayError(gatewayMessages::kResourcesIncomplete);
    const QJsonObject config = document.object();
    for (auto it = config.begin(); it != config.end(); ++it) {
        if (!it.value().isString()) throw GatewayError(gatewayMessages::kResourcesIncomplete);
    }
    // A missing or empty serverUrl yields an empty string, which then fails the validity and
    // prefix checks below.
    const QString text = config.value(QStringLiteral("serverUrl")).toString();
    const QUrl url(text, QUrl::StrictMode);
    // QUrl folds the scheme's case; the shipped value must say "https" exactly.
    if (!url.isValid() || !text.startsWith(QLatin1String("https:")) ||
        url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        throw GatewayError(gatewayMessages::kResourcesIncomplete);
    }
    return url;
}

// Takes only the standard alphabet, a length that is a multiple of four and at most two '=' signs,
// all at the end. "QUJD" and "QQ==" pass. "Q===" fails with three pads, "Q=Q=" fails because a
// letter follows a pad, and empty input fails.
bool isStrictBase64(const QByteArray& text) {
    if (text.isEmpty() || text.size() % 4 != 0) return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet || padding > 0) return false;
    }
    return padding <= 2;
}

// Strict on purpose: a CR left by CR-LF line endings makes the certificate unusable.
QByteArray certificateFromPem(const QByteArray& pem, QByteArray* anchorPem) {
    const QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    const QString text = decoder.decode(pem);
    if (decoder.hasError()) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 261,
                    QStringLiteral("证书文件不是有效的 UTF-8 文本。"));
    }
    QByteArray body;
    // Lines are split on '\n' only, and empty ones are skipped. Any line starting with "---", such
    // as the BEGIN and END markers, is dropped, and the remaining lines are joined into one base64
    // body.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("---"))) continue;
        body += line.toUtf8();
    }
    if (!isStrictBase64(body)) throw GatewayError(gatewayMessages::kCertificateInvalid);
    const QByteArray der = QByteArray::fromBase64(body);
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 advances p past the bytes it consumed, so requiring p to reach the end of der
    // rejects any trailing bytes after the certificate.
    const crypto::X509Ptr certificate(d2i_X509(nullptr, &p, der.size()));
    if (!certificate || p != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        throw GatewayError(gatewayMessages::kCertificateInvalid);
    }
    // Writing the parsed certificate back out through a memory BIO gives a freshly encoded PEM for
    // anchorPem, rather than the file's own text.
    const crypto::Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate.get()) != 1) {
        throw GatewayError(gatewayMessages::kCertificateInvalid);
    }
    char* data = nullptr;
    // The data pointer refers to the BIO's buffer, so the bytes are copied into anchorPem before
    // out goes out of scope.
    const long size = BIO_get_mem_data(out.get(), &data);
    *anchorPem = QByteArray(data, size);
    return der;
}

}  // namespace

ServerTrust::ServerTrust(const Bundle& bundle) {
    const auto configPath =
        bundle.resourcePath(QStringLiteral("public-config"), QStringLiteral("json"));
    if (!configPath) throw GatewayError(gatewayMessages::kResourcesIncomplete);
    // The origin is parsed first: a missing or broken config throws before the certificate
    // resource is even looked up.
    origin_ = parseOrigin(readResource(*configPath));
    const auto caPath = bundle.resourcePath(QStringLiteral("server-ca"), QStringLiteral("pem"));
    if (!caPath) throw GatewayError(gatewayMessages::kResourcesIncomplete);
    certificateDer_ = certificateFromPem(readResource(*caPath), &anchorPem_);
}

ServerTrust ServerTrust::fromResources(const QByteArray& publicConfigJson,
                                       const QByteArray& serverCaPem) {
    // Uses the private default constructor and fills each field directly with the same helpers the
    // bundle constructor uses.
    ServerTrust trust;
    trust.origin_ = parseOrigin(publicConfigJson);
    trust.certificateDer_ = certificateFromPem(serverCaPem, &trust.anchorPem_);
    return trust;
}

bool ServerTrust::acceptsChallengeHost(const QString& host) const {
    // A plain, case-sensitive QString comparison with the origin's host, so the caller must pass
    // the host in the same form.
    return host == origin_.host();
}

}  // namespace pilo
