#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pilo {

// A call a clock will make later on the main thread. Move-only: the call is cancelled when the
// handle is cancelled, reassigned or destroyed, so a timer never outlives its owner.
class ScheduledCall {
  public:
    struct State {
        std::function<void()> fn;
        bool done = false;
    };

    ScheduledCall() = default;
    explicit ScheduledCall(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~ScheduledCall() { cancel(); }
    ScheduledCall(ScheduledCall&& other) noexcept = default;
    ScheduledCall& operator=(ScheduledCall&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ScheduledCall(const ScheduledCall&) = delete;
    ScheduledCall& operator=(const ScheduledCall&) = delete;

    // Still waiting to run.
    bool isPending() const { return state_ && !state_->done; }
    void cancel() {
        if (!state_) return;
        state_->done = true;
        state_->fn = nullptr;  // releases what the call captured
        state_.reset();
    }

    // For clocks: runs the call once unless it was cancelled.
    static void fire(const std::shared_ptr<State>& state) {
        if (state->done) return;
        state->done = true;
        auto fn = std::move(state->fn);
        state->fn = nullptr;
        if (fn) fn();
    }

  private:
    std::shared_ptr<State> state_;
};

// Time and timers of the main thread; tests replace it to move time themselves.
class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    // Runs the main event loop for about the given slice, then returns.
    virtual void runMainLoop(std::chrono::milliseconds slice) = 0;
    // Runs fn on the main thread once the delay has passed, unless the handle is gone first.
    [[nodiscard]] virtual ScheduledCall schedule(std::chrono::milliseconds after,
                                                 std::function<void()> fn) = 0;
};

}  // namespace pilo
