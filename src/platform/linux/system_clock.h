#pragma once

#include "platform/clock.h"

namespace pilo {

// The steady clock, with timers on the Qt event loop.
class SystemClock : public Clock {
  public:
    TimePoint now() override;
    void runMainLoop(std::chrono::milliseconds slice) override;
    ScheduledCall schedule(std::chrono::milliseconds after, std::function<void()> fn) override;
};

}  // namespace pilo
