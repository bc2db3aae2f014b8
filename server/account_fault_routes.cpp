/*
 * Registers variants of the account endpoints that answer through answerAccountRequest and then
 * spoil the answer in one way: by timing, by size, or by a changed login field; fixed answers skip
 * the book entirely. The first part of the path picks the fault and its number, and the part after
 * notes-api/ is handed on as the account path. Numbers go through number, which turns anything
 * above its limit or unparsable into a 400. The handlers hold the book and the state by reference,
 * so both must outlive the server.
 */
#include "server/account_fault_routes.h"

#include "server/account_routes.h"
#include "server/json_reply.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace pilo::server {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The changes a login answer can get; the names are what tests put in the URL.
const std::map<std::string, std::function<void(QJsonObject&)>>& loginChanges() {
    // Built once on first use. Each entry edits the reply body in place, e.g. token-42 cuts the
    // token to 42 characters and token-plus keeps 42 and appends "+".
    static const std::map<std::string, std::function<void(QJsonObject&)>> changes = {
        {"expires-3600", [](QJsonObject& a) { a.insert("expires_at", 3600); }},
        {"expires-string", [](QJsonObject& a) { a.insert("expires_at", "0"); }},
        {"expires-missing", [](QJsonObject& a) { a.remove("expires_at"); }},
        {"token-42", [](QJsonObject& a) { a.insert("token", a["token"].toString().left(42)); }},
        {"token-44", [](QJsonObject& a) { a.insert("token", a["token"].toString() + "A"); }},
        {"token-plus",
         [](QJsonObject& a) { a.insert("token", a["token"].toString().left(42) + "+"); }},
        {"token-number", [](QJsonObject& a) { a.insert("token", 12345); }},
        {"token-missing", [](QJsonObject& a) { a.remove("token"); }},
        {"user-missing", [](QJsonObject& a) { a.remove("user"); }},
        {"user-string", [](QJsonObject& a) { a.insert("user", "13812345678"); }},
        {"remember-false", [](QJsonObject& a) { a.insert("remember", false); }},
        {"remember-string", [](QJsonObject& a) { a.insert("remember", "true"); }},
        {"remember-missing", [](QJsonObject& a) { a.remove("remember"); }},
    };
    return changes;
}

// Accepts only a whole number from 0 to limit; toLongLong fails on overflow, and anything above
// limit is refused, e.g. "3600001" with a limit of 3'600'000.
std::optional<long long> number(const std::string& text, long long limit) {
    bool ok = false;
    const long long value = QByteArray::fromStdString(text).toLongLong(&ok);
    if (!ok || value < 0 || value > limit) return std::nullopt;
    return value;
}

void replyRaw(httplib::Response& response, int status, const std::string& body,
              const char* contentType) {
    response.status = status;
    response.set_content(body, contentType);
}

// Leading JSON white space, one byte per interval, then the answer.
struct DelayedBody {
    std::string json;
    size_t spaces;
    Clock::duration interval;
    std::optional<Clock::time_point> start;

    // httplib passes the offset reached so far. Below spaces, the call sleeps until start +
    // interval × (offset + 1) and sends one space, so space k leaves k + 1 intervals after the
    // first call. After that it sends the rest of the JSON from offset − spaces.
    bool write(size_t offset, httplib::DataSink& sink) {
        // The schedule starts at the first write, so the time spent computing the answer is not
        // part of the delay.
        if (!start) start = Clock::now();
        if (offset < spaces) {
            std::this_thread::sleep_until(*start + interval * (offset + 1));
            return sink.write(" ", 1);
        }
        return sink.write(json.data() + (offset - spaces), json.size() - (offset - spaces));
    }
};

void sendDelayed(httplib::Response& response, const AccountReply& reply, size_t spaces,
                 Clock::duration interval) {
    // The lambda holds a shared_ptr, so every copy of it sees one body and one start time.
    auto body = std::make_shared<DelayedBody>(
        DelayedBody{compactJson(reply.body), spaces, interval, std::nullopt});
    response.status = reply.status;
    // The length is declared up front as spaces plus JSON, so the client knows the full size while
    // the spaces trickle in.
    response.set_content_provider(spaces + body->json.size(), "application/json",
                                  [body](size_t offset, size_t, httplib::DataSink& sink) {
                                      return body->write(offset, sink);
                                  });
}

}  // namespace

void registerAccountFaultRoutes(httplib::Server& server, AccountBook& book, ServiceState& state) {
    server.Post(R"(/fault/slow/(\d+)/notes-api/(auth/.+))",
                [&book, &state](const httplib::Request& request, httplib::Response& response) {
                    const auto delayMs = number(request.matches[1].str(), 3'600'000);
                    if (!delayMs) return replyMessage(response, 400, "请求格式不正确。");
                    const AccountReply reply =
                        answerAccountRequest(book, state, request, request.matches[2].str());
                    const auto delay = std::chrono::milliseconds(*delayMs);
                    // One space per started 20 ms, rounded up: 1000 ms gives 50 spaces 20 ms
                    // apart, 30 ms gives 2 spaces 15 ms apart, and 0 gives no spaces and no
                    // division.
                    const size_t spaces = size_t((delay + 19ms) / 20ms);
                    sendDelayed(response, reply, spaces,
                                spaces ? Clock::duration(delay / spaces) : Clock::duration{});
                });
    server.Post(R"(/fault/silent/(\d+)/notes-api/(auth/.+))",
                [&book, &state](const httplib::Request& request, httplib::Response& response) {
                    const auto delayMs = number(request.matches[1].str(), 3'600'000);
                    if (!delayMs) return replyMessage(response, 400, "请求格式不正确。");
                    const AccountReply reply =
                        answerAccountRequest(book, state, request, request.matches[2].str());
                    // Sleeps the whole delay on the handler thread before sending any byte, then
                    // sends the answer without leading spaces.
                    std::this_thread::sleep_for(std::chrono::milliseconds(*delayMs));
                    sendDelayed(response, reply, 0, {});
                });
    server.Post(R"(/fault/size/(\d+)/notes-api/(auth/.+))",
                [&book, &state](const httplib::Request& request, httplib::Response& response) {
                    const auto size = number(request.matches[1].str(), 100'000'000);
                    if (!size) return replyMessage(response, 400, "请求格式不正确。");
                    const AccountReply reply =
                        answerAccountRequest(book, state, request, request.matches[2].str());
                    // The real status is dropped, so the reply is always 200, with the body
                    // brought to exactly size bytes.
                    replyRaw(response, 200, paddedJson(reply.body, size_t(*size)),
                             "application/json");
                });
    server.Post(R"(/fault/login/([a-z0-9-]+)/notes-api/(auth/(sms|password)/login))",
                [&book, &state](const httplib::Request& request, httplib::Response& response) {
                    // An unknown change name answers 404 before the book sees the request, so no
                    // code or limit is used up.
                    const auto change = loginChanges().find(request.matches[1].str());
                    if (change == loginChanges().end()) {
                        return replyMessage(response, 404, "not found");
                    }
                    AccountReply reply =
                        answerAccountRequest(book, state, request, request.matches[2].str());
                    // Only a successful login is changed; failures go out as the book made them.
                    if (reply.status == 200) change->second(reply.body);
                    replyJson(response, reply.status, reply.body);
                });

    // Each fixed answer gets its own route, never reaches the book, and only records the request
    // in state.
    const std::map<std::string, std::function<void(httplib::Response&)>> fixed = {
        {"html502",
         [](httplib::Response& r) {
             replyRaw(r, 502,
                      "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                      "<body><h1>Bad Gateway</h1></body></html>",
                      "text/html");
         }},
        {"notjson", [](httplib::Response& r) { replyRaw(r, 200, "hello", "text/plain"); }},
        {"array", [](httplib::Response& r) { replyRaw(r, 200, "[1,2]", "application/json"); }},
        {"empty", [](httplib::Response& r) { replyRaw(r, 200, "", "application/json"); }},
        {"json401",
         [](httplib::Response& r) {
             replyJson(r, 401, {{"error", "unauthorized"}});
         }},
    };
    for (const auto& [kind, answer] : fixed) {
        server.Post("/fault/" + kind + R"(/notes-api/auth/.+)",
                    [&state, answer](const httplib::Request& request, httplib::Response& response) {
                        state.recordRequest(describeAccountRequest(request));
                        answer(response);
                    });
    }
}

}  // namespace pilo::server
