/*
 * Refills a client's bucket only when it asks. admit adds the elapsed seconds times the rate,
 * capped at burst_, and then either spends one token or reports the wait.
 */
#include "server/translation/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace pilo::server {

RateLimiter::RateLimiter(int perMinute, int burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(1, burst)) {}

int RateLimiter::admit(uint64_t client, Clock::time_point now) {
    // A rate of zero or less turns limiting off.
    if (perSecond_ <= 0) return 0;
    std::lock_guard guard(lock_);
    // Pruning runs on every call for as long as more than 100,000 clients are held.
    if (buckets_.size() > 100'000) forgetIdle(now);
    // A new client starts with a full bucket.
    auto [it, added] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& bucket = it->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed) * perSecond_);
    bucket.updated = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    // A refused request spends nothing. At 0.5 per second with 0.2 tokens left, the wait is
    // ceil(0.8 / 0.5) = 2 seconds, and it is never less than 1.
    return std::max(1, int(std::ceil((1 - bucket.tokens) / perSecond_)));
}

// A full bucket holds nothing worth keeping: the client starts fresh either way.
void RateLimiter::forgetIdle(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& entry) {
        const double elapsed = std::chrono::duration<double>(now - entry.second.updated).count();
        return entry.second.tokens + elapsed * perSecond_ >= burst_;
    });
}

}  // namespace pilo::server
