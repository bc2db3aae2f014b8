/*
 * Serves the translation endpoint and a health check over httplib. Each POST first goes through
 * admitTranslation, which records and counts the request in the shared ServiceState, then answers
 * 401 for a malformed token or 400 for an unparsable body. An admitted request is keyed to a
 * client hash and handed to TranslationService. Its answer becomes either a message reply, with
 * Retry-After when one is given, or the JSON built by answerObject, after which the translation
 * count rises. The health check lists the engine chain's names.
 */
#include "server/translation_routes.h"

#include "server/json_reply.h"
#include "server/request_log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace pilo::server {
namespace {

// httplib files the peer's addresses among the headers; they were never sent.
bool isPseudoHeader(std::string_view name) {
    // Only these four names are dropped; every other header is reported as received.
    constexpr std::array<std::string_view, 4> names = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                       "LOCAL_PORT"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

QJsonObject describeRequest(const httplib::Request& request) {
    QJsonObject headers;
    // httplib keeps headers in a multimap, so a repeated name comes up once per value; the values
    // are joined in order, e.g. two headers X: a and X: b give "a, b".
    for (const auto& [name, value] : request.headers) {
        if (isPseudoHeader(name)) continue;
        const QString key = QString::fromStdString(name);
        const QString text = QString::fromStdString(value);
        // An absent key reads as an empty string, so the first value is stored alone.
        const QString previous = headers.value(key).toString();
        headers.insert(key, previous.isEmpty() ? text : previous + QStringLiteral(", ") + text);
    }
    const QByteArray raw = QByteArray::fromStdString(request.body);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    // The body defaults to its raw text, which is how an empty or non-JSON body is reported; only
    // a successful parse replaces it with the object or array.
    QJsonValue body = QString::fromUtf8(raw);
    if (error.error == QJsonParseError::NoError) {
        body = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    return {{"path", QString::fromStdString(request.path)}, {"headers", headers}, {"body", body}};
}

std::optional<TranslationInput> admitTranslation(const httplib::Request& request,
                                                 httplib::Response& response, ServiceState& state) {
    // Recording and counting come before any check, so rejected requests are described and counted
    // too.
    state.recordRequest(describeRequest(request));
    state.countReceived(request.remote_addr, request.remote_port);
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

void registerTranslationRoutes(httplib::Server& server, ServiceState& state,
                               TranslationService& service, AccountBook& accounts) {
    server.Post("/zovizadud", [&state, &service, &accounts](const httplib::Request& request,
                                                            httplib::Response& response) {
        const auto input = admitTranslation(request, response, state);
        if (!input) return;
        // The rate limit counts per account when the token is a live session's, and per token
        // otherwise (anonymous); only a hash of either is kept.
        const std::string authorization = request.get_header_value("Authorization");
        const auto account = accounts.sessionAccount(authorization);
        const uint64_t client =
            std::hash<std::string>{}(account ? "account:" + *account : authorization);
        const ServiceAnswer answer = service.translate(*input, client);
        // The engine and detail are logged for every outcome, success or failure, before the reply
        // is written.
        noteEngine(answer.engine, answer.detail);
        if (answer.status != 200) {
            if (answer.retryAfterSeconds)
                response.set_header("Retry-After", std::to_string(*answer.retryAfterSeconds));
            replyMessage(response, answer.status, answer.message);
            return;
        }
        // The translation is counted only after a 200 reply has been written.
        replyJson(response, 200, answerObject(answer.output, state.revision()));
        state.countTranslation();
    });
    // Always answers 200 with status ok and the chain's engine names, in the order names() gives
    // them.
    server.Get("/healthz", [&service](const httplib::Request&, httplib::Response& response) {
        QJsonArray engines;
        for (const std::string& name : service.chain().names())
            engines.append(QString::fromStdString(name));
        replyJson(response, 200, {{"status", "ok"}, {"engines", engines}});
    });
}

}  // namespace pilo::server
