#pragma once

#include "server/engines/engine_chain.h"
#include "server/request_check.h"
#include "server/translation/answer_cache.h"
#include "server/translation/rate_limiter.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <string>

namespace pilo::server {

struct ServiceLimits {
    int maxUpstream = 16;
    std::chrono::milliseconds upstreamWait{10'000};
    size_t cacheBytes = 64 * 1024 * 1024;
    int ratePerMinute = 120;
    int rateBurst = 60;
};

// The outcome of one translation request, ready for the route to answer.
struct ServiceAnswer {
    int status = 200;
    TranslationOutput output;  // when status is 200
    QString message;           // otherwise: the sentence the app shows
    std::optional<int> retryAfterSeconds;
    std::string engine;  // for the log: which engine answered or failed, or "cache"
    std::string detail;  // for the log: the upstream failure, free of text and keys
};

// Checks the app's limits and the client's rate, answers from the cache or through the engine
// chain with a bounded number of upstream calls, and turns failures into user messages.
class TranslationService {
  public:
    TranslationService(EngineChain chain, const ServiceLimits& limits);

    ServiceAnswer translate(const TranslationInput& input, uint64_t client);
    std::string revision() const { return chain_.revision(); }
    const EngineChain& chain() const { return chain_; }

  private:
    EngineChain chain_;
    std::chrono::milliseconds upstreamWait_;
    std::counting_semaphore<> upstream_;
    AnswerCache cache_;
    RateLimiter rate_;
};

// The app's own limits: 3000 Unicode scalars, 200 lines. A message when the input exceeds them.
std::optional<QString> limitMessage(const TranslationInput& input);

}  // namespace pilo::server
