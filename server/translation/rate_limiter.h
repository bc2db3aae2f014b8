#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace pilo::server {

// A token bucket per client: `burst` requests at once, refilled at `perMinute`. Clients are
// told apart by a hash of their token (or address), so no token is kept.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(int perMinute, int burst);

    // 0 when the request may go ahead, else the seconds until it may.
    int admit(uint64_t client, Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void forgetIdle(Clock::time_point now);

    std::mutex lock_;
    double perSecond_;
    double burst_;
    std::unordered_map<uint64_t, Bucket> buckets_;
};

}  // namespace pilo::server
