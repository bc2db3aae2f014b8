/*
 * Builds service URLs beneath a base URL and turns an HTTP status and body into either a JSON
 * object or a GatewayError.
 */
#include "service/service_endpoints.h"

#include "platform/gateway_error.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace pilo::endpoints {

QUrl urlFor(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = url.path();
    if (!basePath.endsWith(QLatin1Char('/'))) basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

Result<QJsonObject> interpretAnswer(int httpStatus, const QByteArray& body,
                                    const AnswerMessages& messages) {
    // An empty or oversized body fails before parsing, whatever the status.
    if (body.isEmpty() || body.size() > kMaxAnswerBytes) {
        return GatewayError(messages.transportFailure);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return GatewayError(messages.transportFailure);
    }
    QJsonObject object = document.object();
    // Only exactly 200 succeeds. Any other status, 201 included, falls through to the message
    // lookup.
    if (httpStatus == 200) return object;
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (message.isString()) return GatewayError(message.toString());
    return GatewayError(messages.unavailable);
}

}  // namespace pilo::endpoints
