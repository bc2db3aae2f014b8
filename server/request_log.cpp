/*
 * Writes one access-log line per request to stderr. The pre-routing hook records a start time and
 * clears the per-thread engine notes. A route may call noteEngine, and the logger then formats the
 * method, path, status, latency, body sizes and any notes. The thread_local state only works
 * because all three run on the request's thread.
 */
#include "server/request_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace pilo::server {
namespace {

using Clock = std::chrono::steady_clock;

// httplib runs routing, the handler and the logger of a request on one thread.
thread_local Clock::time_point requestStart;
// Left empty when no route noted an engine, and then left out of the line.
thread_local std::string requestEngine;
thread_local std::string requestDetail;

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r writes into local parts, so concurrent workers do not share a result buffer.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Paths are ours or the client's choice; keep the line one line and printable.
std::string printable(const std::string& text) {
    std::string out;
    // Keeps at most 200 bytes and replaces every byte outside printable ASCII, including each byte
    // of a UTF-8 character, with '?'. "/a\nb" logs as "/a?b".
    for (const char c : text.substr(0, 200)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

std::string milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ms);
    return text;
}

}  // namespace

void noteEngine(std::string engine, std::string detail) {
    requestEngine = std::move(engine);
    requestDetail = std::move(detail);
}

void installRequestLog(httplib::Server& server) {
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = Clock::now();
        requestEngine.clear();
        requestDetail.clear();
        // Unhandled lets normal routing go on.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count();
        std::string line = utcNow() + " " + request.method + " " + printable(request.path) + " " +
                           std::to_string(response.status) + " " + milliseconds(ms) +
                           "ms in=" + std::to_string(request.body.size()) +
                           " out=" + std::to_string(response.body.size());
        if (!requestEngine.empty()) line += " engine=" + requestEngine;
        if (!requestDetail.empty()) line += " upstream=\"" + printable(requestDetail) + "\"";
        line += '\n';
        // The whole line is built first and written with a single call.
        std::fwrite(line.data(), 1, line.size(), stderr);
    });
}

}  // namespace pilo::server
