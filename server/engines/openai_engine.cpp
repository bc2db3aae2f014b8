/*
 * Translates through an OpenAI-style chat-completions endpoint. It sends one request per text, or
 * in line mode all lines in one request, with a per-line fallback. translate picks the path.
 * translateOne and the batch both go through complete, which posts the body, maps HTTP failures
 * with upstreamError and extracts the first choice's content. translateEach runs up to
 * lineParallelism threads that claim indices from a shared atomic counter and stop after the first
 * error. After construction the methods only read settings_.
 */
#include "server/engines/openai_engine.h"

#include "server/engines/http_client.h"
#include "server/engines/upstream_error.h"

#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pilo::server {
namespace {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

OpenAiEngine::OpenAiEngine(OpenAiSettings settings) : settings_(std::move(settings)) {
    while (settings_.baseUrl.ends_with('/')) settings_.baseUrl.pop_back();
    // Parallelism is clamped to at least one, so translateEach starts a worker for any non-empty
    // request. For example, 0 or -3 becomes 1.
    settings_.lineParallelism = std::max(1, settings_.lineParallelism);
}

std::string OpenAiEngine::revision() const {
    // The model is included so that switching models changes the cache revision.
    return "openai:" + settings_.chat.model.toStdString();
}

EngineResult OpenAiEngine::complete(const QJsonObject& body,
                                    std::chrono::milliseconds timeout) const {
    std::vector<std::string> headers;
    // Without a key no Authorization header is sent.
    if (!settings_.apiKey.empty()) headers.push_back("Authorization: Bearer " + settings_.apiKey);
    const HttpAnswer answer =
        postJson(settings_.baseUrl + "/chat/completions", headers,
                 QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), timeout);
    const QByteArray raw = QByteArray::fromStdString(answer.body);
    if (auto error = upstreamError(answer, chatErrorMessage(raw))) return *error;
    const auto content = chatContent(raw);
    if (!content) return EngineError{EngineFailure::BadAnswer, "no choices[0].message.content", {}};
    // Wrapped as a one-element list; callers read it with front().
    return QStringList{*content};
}

EngineResult OpenAiEngine::translateOne(Direction direction, const QString& text,
                                        std::chrono::milliseconds timeout) const {
    // Nothing to translate: asking a model would only invite it to talk.
    if (isBlank(text)) return QStringList{text};
    EngineResult result = complete(chatRequest(settings_.chat, direction, text), timeout);
    if (auto* contents = std::get_if<QStringList>(&result)) {
        // stripWrappers needs the source to tell which quotes were added by the model, and to
        // restore the source's surrounding whitespace.
        const QString translation = stripWrappers(contents->front(), text);
        if (isBlank(translation))
            return EngineError{EngineFailure::BadAnswer, "blank translation", {}};
        return QStringList{translation};
    }
    return result;
}

EngineResult OpenAiEngine::translateEach(const EngineRequest& request,
                                         std::chrono::milliseconds timeout) const {
    // One deadline covers the whole request, and each line gets only the time that is still left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The list is pre-sized so each worker writes its own claimed index instead of appending.
    QStringList out(request.texts.size());
    std::atomic<qsizetype> next{0};
    std::mutex lock;
    std::optional<EngineError> failure;
    auto work = [&] {
        // next++ hands out each index exactly once across threads. For example, with 3 texts and 2
        // workers, indices 0 and 1 go out first. Whichever worker finishes first claims 2, and the
        // next claim, 3, ends that worker's loop.
        for (qsizetype i = next++; i < request.texts.size(); i = next++) {
            {
                std::lock_guard guard(lock);
                // Workers stop claiming new lines once any line has failed; lines already in
                // flight still run to the end.
                if (failure) return;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                std::lock_guard guard(lock);
                if (!failure) failure = EngineError{EngineFailure::Timeout, "line by line", {}};
                return;
            }
            EngineResult one = translateOne(request.direction, request.texts[i], left);
            std::lock_guard guard(lock);
            if (auto* error = std::get_if<EngineError>(&one)) {
                // Only the first failure is kept, and later ones are dropped.
                if (!failure) failure = *error;
                return;
            }
            // The write happens under the same lock as the failure check, so it never races with a
            // failure being recorded.
            out[i] = std::get<QStringList>(one).front();
        }
    };
    {
        // jthread joins on destruction, so leaving this block waits for every worker before
        // failure and out are read. An empty request starts no threads and returns an empty list.
        std::vector<std::jthread> workers;
        const int count = std::min<int>(settings_.lineParallelism, int(request.texts.size()));
        for (int i = 0; i < count; ++i) workers.emplace_back(work);
    }
    if (failure) return *failure;
    return out;
}

EngineResult OpenAiEngine::translate(const EngineRequest& request,
                                     std::chrono::milliseconds timeout) {
    if (!request.lines) {
        if (request.texts.size() == 1)
            return translateOne(request.direction, request.texts.front(), timeout);
        return translateEach(request, timeout);
    }
    const auto start = std::chrono::steady_clock::now();
    EngineResult batch =
        complete(chatLinesRequest(settings_.chat, request.direction, request.texts), timeout);
    if (auto* contents = std::get_if<QStringList>(&batch)) {
        // A batch answer that parseLines rejects (bad JSON, wrong count or a blank line) falls
        // through to the per-line path.
        if (auto lines = parseLines(contents->front(), request.texts)) return *lines;
    } else {
        const auto& error = std::get<EngineError>(batch);
        // A server without structured output may refuse the schema; one by one still works.
        if (error.kind != EngineFailure::Rejected) return batch;
    }
    // Time spent on the batch attempt is subtracted. For example, a 20000 ms timeout with 12500 ms
    // used leaves 7500 ms for translateEach.
    const auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start);
    if (left.count() <= 0) return EngineError{EngineFailure::Timeout, "lines", {}};
    return translateEach(request, left);
}

}  // namespace pilo::server
