#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pilo::server {

// Wall-clock seconds, since stored times must mean the same after a restart and on another
// server. Development mode moves it forward so that tests can let codes and limits expire.
class AccountClock {
  public:
    int64_t now() const {
        const auto real = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        return real.count() + offset_.load();
    }
    void advance(std::chrono::seconds by) { offset_ += by.count(); }

  private:
    std::atomic<int64_t> offset_{0};
};

}  // namespace pilo::server
