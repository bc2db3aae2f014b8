/*
 * Calls a LibreTranslate server's /translate and turns its JSON answer into one string per request
 * text. The request picks source and target from the direction and the configured Chinese code. It
 * sends either a single string or a list, and adds api_key only when one is set. The answer is
 * checked first for HTTP failures through upstreamError, then for the count of strings and for
 * blank translations.
 */
#include "server/engines/libretranslate_engine.h"

#include "server/engines/http_client.h"
#include "server/engines/upstream_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace pilo::server {

LibreTranslateEngine::LibreTranslateEngine(LibreTranslateSettings settings)
    : settings_(std::move(settings)) {
    while (settings_.url.ends_with('/')) settings_.url.pop_back();
}

EngineResult LibreTranslateEngine::translate(const EngineRequest& request,
                                             std::chrono::milliseconds timeout) {
    const QString chinese = QString::fromStdString(settings_.chinese);
    const bool fromChinese = request.direction == Direction::ZhToEn;
    // A list is sent in line mode or for any count other than one. The answer must match that
    // shape: an array when asList is set, a plain string otherwise.
    const bool asList = request.lines || request.texts.size() != 1;
    QJsonObject body{{"source", fromChinese ? chinese : QStringLiteral("en")},
                     {"target", fromChinese ? QStringLiteral("en") : chinese},
                     {"format", "text"},
                     {"q", asList ? QJsonValue(QJsonArray::fromStringList(request.texts))
                                  : QJsonValue(request.texts.front())}};
    if (!settings_.apiKey.empty()) body.insert("api_key", QString::fromStdString(settings_.apiKey));

    const HttpAnswer answer =
        postJson(settings_.url + "/translate", {},
                 QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), timeout);
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body));
    // The body is parsed before the status is checked, so the upstream's "error" text can go into
    // the logged detail.
    if (auto error = upstreamError(answer, document["error"].toString())) return *error;

    const QJsonValue translated = document["translatedText"];
    QStringList out;
    if (asList && translated.isArray()) {
        for (const QJsonValue& value : translated.toArray()) {
            // Stopping at the first non-string leaves out shorter than the request, and the count
            // check below then rejects the answer.
            if (!value.isString()) break;
            out.append(value.toString());
        }
    } else if (!asList && translated.isString()) {
        out.append(translated.toString());
    }
    if (out.size() != request.texts.size())
        return EngineError{EngineFailure::BadAnswer, "translatedText missing or wrong count", {}};
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A blank translation is an error only when its source had content; blank input may come
        // back blank.
        if (out[i].trimmed().isEmpty() && !request.texts[i].trimmed().isEmpty())
            return EngineError{EngineFailure::BadAnswer, "blank translation", {}};
    }
    return out;
}

}  // namespace pilo::server
