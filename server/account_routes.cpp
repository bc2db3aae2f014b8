/*
 * Wires the account HTTP routes onto an httplib server. Each POST below /notes-api/auth/ is first
 * recorded in ServiceState with its secrets blanked. It is then handed to AccountBook::handle with
 * its body, Authorization header and client address, and answered as JSON, with a Retry-After
 * header when the reply carries one. The development routes read the last SMS code sent to a
 * phone, count a phone's live sessions and move the book's clock forward, so that tests can let
 * codes and limits expire.
 */
#include "server/account_routes.h"

#include "server/json_reply.h"
#include "server/translation_routes.h"

#include <QJsonDocument>

#include <string>

namespace pilo::server {

namespace {

// A request without a phone parameter gives an empty string, which the development routes pass on
// unchanged.
QString phoneParameter(const httplib::Request& request) {
    return QString::fromStdString(request.get_param_value("phone"));
}

}  // namespace

QJsonObject describeAccountRequest(const httplib::Request& request) {
    QJsonObject description = describeRequest(request);
    // Passwords and codes never reach the control routes.
    if (description.value("body").isObject()) {
        // Only top-level keys are blanked, and only when present; a body that is not a JSON object
        // is kept as describeRequest produced it.
        QJsonObject body = description.value("body").toObject();
        for (const char* key : {"password", "new_password", "code"}) {
            if (body.contains(key)) body.insert(key, "<hidden>");
        }
        description.insert("body", body);
    }
    return description;
}

AccountReply answerAccountRequest(AccountBook& book, ServiceState& state,
                                  const httplib::Request& request, std::string_view path) {
    // Recording comes before handling, so the description is stored whatever the book then
    // answers.
    state.recordRequest(describeAccountRequest(request));
    return book.handle(path, QByteArray::fromStdString(request.body),
                       request.get_header_value("Authorization"), nullptr, request.remote_addr);
}

void registerAccountRoutes(httplib::Server& server, AccountBook& book, ServiceState& state) {
    server.Post(R"(/notes-api/(auth/.+))", [&book, &state](const httplib::Request& request,
                                                           httplib::Response& response) {
        const AccountReply reply =
            answerAccountRequest(book, state, request, request.matches[1].str());
        if (reply.retryAfterSeconds)
            response.set_header("Retry-After", std::to_string(*reply.retryAfterSeconds));
        replyJson(response, reply.status, reply.body);
    });
}

void registerAccountDevelopmentRoutes(httplib::Server& server, AccountBook& book) {
    server.Get("/_dev/sms/latest", [&book](const httplib::Request& request,
                                           httplib::Response& response) {
        const auto sms = book.latestSms(phoneParameter(request));
        if (!sms) {
            replyMessage(response, 404, QStringLiteral("no code was sent to this phone"));
            return;
        }
        replyJson(response, 200,
                  {{"phone", sms->phone}, {"challenge_id", sms->challengeId}, {"code", sms->code}});
    });
    server.Get("/_dev/account/sessions", [&book](const httplib::Request& request,
                                                 httplib::Response& response) {
        replyJson(response, 200, {{"sessions", book.sessionCount(phoneParameter(request))}});
    });
    server.Post(
        "/_dev/clock", [&book](const httplib::Request& request, httplib::Response& response) {
            const QJsonValue seconds =
                QJsonDocument::fromJson(QByteArray::fromStdString(request.body))["advance_seconds"];
            // A missing key, a string or a negative number is refused; a body that is not JSON
            // indexes to an undefined value and is refused here too.
            if (!seconds.isDouble() || seconds.toDouble() < 0) {
                replyMessage(response, 400, QStringLiteral("请求格式不正确。"));
                return;
            }
            // toInteger returns 0 for a number that is not whole, so advancing by 1.5 leaves the
            // clock where it is and the reply still shows the current time.
            book.advanceClock(std::chrono::seconds(seconds.toInteger()));
            // The clock's time now, so that a test can tell two servers' clocks apart.
            replyJson(response, 200, {{"now", qint64(book.now())}});
        });
}

}  // namespace pilo::server
