#pragma once

#include <chrono>

namespace pilo {

// Time for waits that must keep the main event loop turning.
class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    // Runs the main event loop for about the given slice, then returns.
    virtual void runMainLoop(std::chrono::milliseconds slice) = 0;
};

class SystemClock : public Clock {
  public:
    TimePoint now() override;
    void runMainLoop(std::chrono::milliseconds slice) override;
};

}  // namespace pilo
