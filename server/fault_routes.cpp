/*
 * Registers HTTP routes that answer a translation request in broken ways: wrong statuses,
 * malformed, short or padded bodies, long delays and an endless-seeming download. Each translation
 * fault first calls admitTranslation and returns without writing anything further when that gives
 * no input. Faults that still answer with a translation build the normal answer through
 * translateInput and answerObject. They then count the request on ServiceState. Slow and silent
 * faults stream through a content provider holding a shared SlowBody, which counts the translation
 * after the final write and counts an abort on any failed write.
 */
#include "server/fault_routes.h"

#include "server/json_reply.h"
#include "server/translation_routes.h"

#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace pilo::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using FaultAnswer =
    std::function<void(const httplib::Request&, httplib::Response&, const TranslationInput&)>;

// Faults that answer at once; the request still has to pass the usual checks first.
void addFault(httplib::Server& server, ServiceState& state, const std::string& kind,
              FaultAnswer answer) {
    // The segment after the kind is fixed, so each fault is reached at /fault/<kind>/zovizadud.
    server.Post("/fault/" + kind + "/zovizadud",
                [&state, answer = std::move(answer)](const httplib::Request& request,
                                                     httplib::Response& response) {
                    const auto input = admitTranslation(request, response, state);
                    if (!input) return;
                    // Every request admitted through addFault is counted as a translation,
                    // whatever the fault replies.
                    answer(request, response, *input);
                    state.countTranslation();
                });
}

// Reads the first regex capture; for example, "/fault/slow/1500/zovizadud" gives 1500. A value
// that overflows long long or exceeds limit gives nullopt.
std::optional<long long> matchedNumber(const httplib::Request& request, long long limit) {
    bool ok = false;
    const long long value = QByteArray::fromStdString(request.matches[1].str()).toLongLong(&ok);
    if (!ok || value < 0 || value > limit) return std::nullopt;
    return value;
}

void replyRaw(httplib::Response& response, int status, const std::string& body,
              const char* contentType) {
    response.status = status;
    response.set_content(body, contentType);
}

// Sends leading JSON whitespace one byte at a time until the delay is over, then the answer,
// so that a client hanging up is noticed at the next failing write.
struct SlowBody {
    // Held by reference, so the ServiceState must outlive every response still being streamed.
    ServiceState& state;
    std::string json;
    // The number of single-space bytes sent before the JSON; the announced length is spaces plus
    // the size of json.
    size_t spaces;
    Clock::duration interval;
    // Set at the first write, so the delay is measured from when sending starts rather than from
    // when the body was built.
    std::optional<Clock::time_point> start;

    bool write(size_t offset, httplib::DataSink& sink) {
        if (!start) start = Clock::now();
        bool written = false;
        if (offset < spaces) {
            // Each byte waits until a fixed point from start, start + interval·(offset+1), rather
            // than sleeping a fixed interval after the previous write, so write time does not add
            // up.
            std::this_thread::sleep_until(*start + interval * (offset + 1));
            written = sink.write(" ", 1);
        } else {
            // Any offset past the spaces writes the rest of json from that point in a single call.
            written = sink.write(json.data() + (offset - spaces), json.size() - (offset - spaces));
            // Counted only once the JSON has gone out, so a client that hangs up earlier is
            // counted as aborted instead.
            if (written) state.countTranslation();
        }
        if (!written) state.countAborted();
        return written;
    }
};

void addSlowFault(httplib::Server& server, ServiceState& state) {
    server.Post(R"(/fault/slow/(\d+)/zovizadud)", [&state](const httplib::Request& request,
                                                           httplib::Response& response) {
        const auto input = admitTranslation(request, response, state);
        if (!input) return;
        // Delays above one hour, or ones that do not parse, get a 400.
        const auto delayMs = matchedNumber(request, 3'600'000);
        if (!delayMs) {
            replyMessage(response, 400, QStringLiteral("请求格式不正确。"));
            return;
        }
        const auto delay = std::chrono::milliseconds(*delayMs);
        // The delay is rounded up to 20 ms steps, with one space per step. For example, 1000 ms
        // gives 50 spaces 20 ms apart, 30 ms gives 2 spaces 15 ms apart, and 0 gives none.
        const size_t spaces = size_t((delay + 19ms) / 20ms);
        auto body = std::make_shared<SlowBody>(SlowBody{
            state, compactJson(answerObject(translateInput(*input), state.revision())), spaces,
            spaces ? Clock::duration(delay / spaces) : Clock::duration::zero(), std::nullopt});
        // The shared_ptr keeps SlowBody alive for as long as httplib holds the provider.
        response.set_content_provider(spaces + body->json.size(), "application/json",
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          return body->write(offset, sink);
                                      });
    });
}

// Sends nothing at all, not even the status line, until the delay is over; then the answer.
void addSilentFault(httplib::Server& server, ServiceState& state) {
    server.Post(R"(/fault/silent/(\d+)/zovizadud)", [&state](const httplib::Request& request,
                                                             httplib::Response& response) {
        const auto input = admitTranslation(request, response, state);
        if (!input) return;
        const auto delayMs = matchedNumber(request, 3'600'000);
        if (!delayMs) {
            replyMessage(response, 400, QStringLiteral("请求格式不正确。"));
            return;
        }
        // Blocks the handler thread before any reply is set, so the client receives nothing until
        // the sleep ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(*delayMs));
        auto body = std::make_shared<SlowBody>(
            SlowBody{state, compactJson(answerObject(translateInput(*input), state.revision())), 0,
                     Clock::duration::zero(), std::nullopt});
        // With spaces at 0, SlowBody writes the JSON at once and still counts the translation or
        // the abort.
        response.set_content_provider(body->json.size(), "application/json",
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          return body->write(offset, sink);
                                      });
    });
}

}  // namespace

void registerFaultRoutes(httplib::Server& server, ServiceState& state) {
    server.Post(R"(/fault/size/(\d+)/zovizadud)", [&state](const httplib::Request& request,
                                                           httplib::Response& response) {
        const auto input = admitTranslation(request, response, state);
        if (!input) return;
        // Sizes above 100,000,000, or ones that do not parse, get a 400.
        const auto size = matchedNumber(request, 100'000'000);
        if (!size) {
            replyMessage(response, 400, QStringLiteral("请求格式不正确。"));
            return;
        }
        const QJsonObject answer = answerObject(translateInput(*input), state.revision());
        replyRaw(response, 200, paddedJson(answer, size_t(*size)), "application/json");
        state.countTranslation();
    });
    addSlowFault(server, state);
    addSilentFault(server, state);

    addFault(server, state, "html500", [](auto&, httplib::Response& response, auto&) {
        replyRaw(response, 500,
                 "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
                 "<body><h1>Internal Server Error</h1></body></html>",
                 "text/html");
    });
    addFault(server, state, "json500", [](auto&, httplib::Response& response, auto&) {
        replyMessage(response, 500, QStringLiteral("服务维护中，请稍后再试。"));
    });
    addFault(server, state, "json401", [](auto&, httplib::Response& response, auto&) {
        replyJson(response, 401, {{"error", "unauthorized"}});
    });
    // Answers 302 with a JSON error body and a Location header instead of a translation.
    addFault(server, state, "redirect", [](auto&, httplib::Response& response, auto&) {
        replyJson(response, 302, {{"error", "moved"}});
        response.set_header("Location", "/zovizadud");
    });
    addFault(server, state, "lines-short",
             [&state](auto&, httplib::Response& response, const TranslationInput& input) {
                 TranslationOutput output = translateInput(input);
                 // Drops the last line so the line count no longer matches the request; an answer
                 // without lines is sent unchanged.
                 if (output.lines && !output.lines->isEmpty()) output.lines->removeLast();
                 replyJson(response, 200, answerObject(output, state.revision()));
             });
    addFault(server, state, "blank",
             [&state](auto&, httplib::Response& response, const TranslationInput& input) {
                 TranslationOutput output = translateInput(input);
                 // Without lines, the text becomes spaces only; with lines, only the last one is
                 // blanked.
                 if (!output.lines) {
                     output.text = QStringLiteral("   ");
                 } else if (!output.lines->isEmpty()) {
                     output.lines->last() = QStringLiteral("  ");
                 }
                 replyJson(response, 200, answerObject(output, state.revision()));
             });
    addFault(server, state, "notjson", [](auto&, httplib::Response& response, auto&) {
        replyRaw(response, 200, "hello", "text/plain");
    });
    addFault(server, state, "array", [](auto&, httplib::Response& response, auto&) {
        replyRaw(response, 200, "[1,2]", "application/json");
    });
    addFault(server, state, "empty", [](auto&, httplib::Response& response, auto&) {
        replyRaw(response, 200, "", "application/json");
    });

    // Announces 600,000,000 bytes of zeros but sends at most 64 KiB per call after a 10 ms sleep,
    // about 6.5 MB/s at most, so a full download takes over 90 seconds.
    server.Get(R"(/fault/bigdownload/.*)",
               [](const httplib::Request&, httplib::Response& response) {
                   constexpr size_t announced = 600'000'000;
                   response.set_content_provider(
                       announced, "application/octet-stream",
                       [](size_t, size_t remaining, httplib::DataSink& sink) {
                           // Static, so the 64 KiB buffer is built once and shared by every call;
                           // remaining caps the final chunk.
                           static const std::string zeros(64 * 1024, '\0');
                           std::this_thread::sleep_for(10ms);
                           return sink.write(zeros.data(), std::min(remaining, zeros.size()));
                       });
               });
}

}  // namespace pilo::server
