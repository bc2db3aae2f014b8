/*
 * Passes a translation request through gates in a fixed order: the per-client rate limit, the size
 * limits, a non-empty check, the answer cache, and then a semaphore that bounds concurrent
 * upstream calls before the engine chain. Each gate that stops the request returns a ServiceAnswer
 * with an HTTP-style status and a user-facing message. Only answers from the chain's primary
 * engine are cached, keyed by the chain's revision, so a new revision misses every old entry.
 */
#include "server/translation/translation_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace pilo::server {
namespace {

constexpr qsizetype kMaxScalars = 3000;
constexpr qsizetype kMaxLines = 200;

// Counts Unicode code points, so a character stored as a surrogate pair counts once.
qsizetype scalars(const QString& text) {
    return text.toUcs4().size();
}

const QString kBusy = QStringLiteral("翻译服务繁忙，请稍后重试。");
const QString kUnavailable = QStringLiteral("翻译服务暂时不可用，请稍后重试。");
const QString kTooSlow = QStringLiteral("翻译服务响应超时，请稍后重试。");

ServiceAnswer failure(int status, const QString& message, std::string engine,
                      std::optional<int> retryAfter = std::nullopt) {
    ServiceAnswer answer;
    answer.status = status;
    answer.message = message;
    answer.engine = std::move(engine);
    answer.retryAfterSeconds = retryAfter;
    return answer;
}

std::string cacheKey(const std::string& revision, const TranslationInput& input,
                     const QStringList& texts) {
    // The JSON encoding quotes and escapes each text, so different lists of texts cannot run
    // together into one key. Direction and mode are part of the key too.
    const QJsonArray key{QString::fromStdString(revision),
                         input.direction == Direction::ZhToEn ? "zh_to_en" : "en_to_zh",
                         input.lines ? "lines" : "text", QJsonArray::fromStringList(texts)};
    return QJsonDocument(key).toJson(QJsonDocument::Compact).toStdString();
}

TranslationOutput outputOf(const TranslationInput& input, const QStringList& values) {
    TranslationOutput output;
    if (input.lines) {
        output.lines = values;
    } else {
        // Text mode reads the first value, and value(0) gives an empty string when the list is
        // empty.
        output.text = values.value(0);
    }
    return output;
}

// Releases the upstream slot however the request ends.
class SlotGuard {
  public:
    // Built only after a successful acquire, so each slot it guards is released once.
    explicit SlotGuard(std::counting_semaphore<>& gate) : gate_(gate) {}
    ~SlotGuard() { gate_.release(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

  private:
    std::counting_semaphore<>& gate_;
};

}  // namespace

std::optional<QString> limitMessage(const TranslationInput& input) {
    if (!input.lines) {
        if (scalars(input.text) > kMaxScalars)
            return QStringLiteral("文字超过 3000 字，请缩短后翻译。");
        return std::nullopt;
    }
    // The joining newlines count: 200 lines of 14 characters make 2800 + 199 = 2999, within 3000.
    // The size limit is checked before the line count.
    if (scalars(input.lines->join(u'\n')) > kMaxScalars)
        return QStringLiteral("选区文字超过 3000 字，请缩小选区后重试。");
    if (input.lines->size() > kMaxLines)
        return QStringLiteral("选区文字超过 200 行，请缩小选区后重试。");
    return std::nullopt;
}

TranslationService::TranslationService(EngineChain chain, const ServiceLimits& limits)
    : chain_(std::move(chain)),
      upstreamWait_(limits.upstreamWait),
      upstream_(std::max(1, limits.maxUpstream)),
      cache_(limits.cacheBytes),
      rate_(limits.ratePerMinute, limits.rateBurst) {}

ServiceAnswer TranslationService::translate(const TranslationInput& input, uint64_t client) {
    // The rate check comes first, so oversized and cached requests also spend a token.
    if (const int wait = rate_.admit(client); wait > 0)
        return failure(429, QStringLiteral("请求太频繁，请稍后再试。"), "-", wait);
    if (auto message = limitMessage(input)) return failure(413, *message, "-");

    const QStringList texts = input.lines ? *input.lines : QStringList{input.text};
    // Only lines mode can reach this with an empty list, since text mode always holds one string.
    if (texts.isEmpty()) return failure(400, QStringLiteral("请求格式不正确。"), "-");
    const std::string key = cacheKey(chain_.revision(), input, texts);
    // Checked before the semaphore, so a cached answer takes no upstream slot.
    if (auto cached = cache_.find(key)) {
        ServiceAnswer answer;
        answer.output = outputOf(input, *cached);
        answer.engine = "cache";
        return answer;
    }

    // Waits at most upstreamWait_ for a slot, then answers 503 with a retry hint of 5 seconds.
    if (!upstream_.try_acquire_for(upstreamWait_)) return failure(503, kBusy, "-", 5);
    SlotGuard slot(upstream_);
    const ChainAnswer answered =
        chain_.translate({input.direction, texts, input.lines.has_value()});
    if (const auto* values = std::get_if<QStringList>(&answered.result)) {
        // A fallback's answers are not kept: the first engine may be back for the next request.
        if (answered.primary) cache_.store(key, *values);
        ServiceAnswer answer;
        answer.output = outputOf(input, *values);
        answer.engine = answered.engine;
        return answer;
    }
    const EngineError& error = std::get<EngineError>(answered.result);
    // 502 is the default. A timeout becomes 504, and an engine's rate limit becomes 503 with its
    // retry-after or 5 seconds; the detail is copied onto whichever answer was picked.
    ServiceAnswer answer = failure(502, kUnavailable, answered.engine);
    if (error.kind == EngineFailure::Timeout) answer = failure(504, kTooSlow, answered.engine);
    if (error.kind == EngineFailure::RateLimited)
        answer = failure(503, kBusy, answered.engine, error.retryAfterSeconds.value_or(5));
    answer.detail = error.detail;
    return answer;
}

}  // namespace pilo::server
