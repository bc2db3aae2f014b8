#include "server/translation_routes.h"

#include "server/json_reply.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <string_view>

namespace pilo::server {
namespace {

// httplib files the peer's addresses among the headers; they were never sent.
bool isPseudoHeader(std::string_view name) {
    constexpr std::array<std::string_view, 4> names = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                       "LOCAL_PORT"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

QJsonObject describeRequest(const httplib::Request& request) {
    QJsonObject headers;
    for (const auto& [name, value] : request.headers) {
        if (isPseudoHeader(name)) continue;
        const QString key = QString::fromStdString(name);
        const QString text = QString::fromStdString(value);
        const QString previous = headers.value(key).toString();
        headers.insert(key, previous.isEmpty() ? text : previous + QStringLiteral(", ") + text);
    }
    const QByteArray raw = QByteArray::fromStdString(request.body);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    QJsonValue body = QString::fromUtf8(raw);
    if (error.error == QJsonParseError::NoError) {
        body = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    return {{"path", QString::fromStdString(request.path)}, {"headers", headers}, {"body", body}};
}

std::optional<TranslationInput> admitTranslation(const httplib::Request& request,
                                                 httplib::Response& response, ServiceState& state) {
    state.recordRequest(describeRequest(request));
    if (!isWellFormedAuthorization(request.get_header_value("Authorization"))) {
        replyMessage(response, 401, QStringLiteral("登录已失效，请重新登录。"));
        return std::nullopt;
    }
    auto input = parseTranslationBody(QByteArray::fromStdString(request.body));
    if (!input) replyMessage(response, 400, QStringLiteral("请求格式不正确。"));
    return input;
}

QJsonObject answerObject(const TranslationOutput& output, const QString& revision) {
    QJsonObject answer{{"cache_revision", revision}};
    if (output.lines) {
        answer.insert("lines", QJsonArray::fromStringList(*output.lines));
    } else {
        answer.insert("translation", output.text);
    }
    return answer;
}

void registerTranslationRoutes(httplib::Server& server, ServiceState& state) {
    server.Post(
        "/zovizadud", [&state](const httplib::Request& request, httplib::Response& response) {
            const auto input = admitTranslation(request, response, state);
            if (!input) return;
            replyJson(response, 200, answerObject(translateInput(*input), state.revision()));
            state.countTranslation();
        });
}

}  // namespace pilo::server
