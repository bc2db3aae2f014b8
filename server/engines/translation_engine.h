#pragma once

#include "server/glossary.h"

#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace pilo::server {

// What one engine is asked: the texts in order; `lines` marks the screenshot's line mode, where
// every text is one line and the answer must hold exactly as many.
struct EngineRequest {
    Direction direction = Direction::ZhToEn;
    QStringList texts;
    bool lines = false;
};

enum class EngineFailure {
    Unavailable,  // transport error, 5xx
    Timeout,
    RateLimited,  // the upstream said 429
    Refused,      // 401/403: a wrong or missing key
    Rejected,     // another 4xx: the upstream did not accept the request's shape
    BadAnswer,    // 200 with something unusable
};

// `detail` goes to the log: it never holds the user's text or a key.
struct EngineError {
    EngineFailure kind = EngineFailure::Unavailable;
    std::string detail;
    std::optional<int> retryAfterSeconds;
};

using EngineResult = std::variant<QStringList, EngineError>;

// A port: one way of translating. Implementations are called from many threads at once.
class TranslationEngine {
  public:
    virtual ~TranslationEngine() = default;
    // "openai", "libretranslate", "glossary": what the log shows.
    virtual std::string name() const = 0;
    // Changes whenever the answers may change (engine, model): part of the cache revision.
    virtual std::string revision() const = 0;
    // Answers as many strings as `request.texts` holds, or an error; gives up after `timeout`.
    virtual EngineResult translate(const EngineRequest& request,
                                   std::chrono::milliseconds timeout) = 0;
};

}  // namespace pilo::server
