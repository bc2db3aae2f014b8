#pragma once

#include "platform/clock.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace pilo::test {

// Time that moves only when a test advances it, or when the code under test turns the event
// loop; scheduled calls run when their time is reached, in time order.
class FakeClock : public Clock {
  public:
    TimePoint now() override { return now_; }
    void runMainLoop(std::chrono::milliseconds slice) override {
        advance(slice);
        ++slices;
        if (onSlice) onSlice();
    }
    ScheduledCall schedule(std::chrono::milliseconds after, std::function<void()> fn) override {
        if (onSchedule) onSchedule(after);
        auto state = std::make_shared<ScheduledCall::State>();
        // The call's wrapper dies with the call: run, it says nothing; cancelled, it tells.
        auto notice = std::make_shared<CancelNotice>(self_, after);
        state->fn = [notice, fn = std::move(fn)] {
            notice->ran = true;
            fn();
        };
        pending_.push_back({now_ + after, next_++, state});
        return ScheduledCall(state);
    }

    // Moves time forward, running every call that falls due on the way (also those scheduled
    // by the calls themselves).
    void advance(std::chrono::milliseconds by) {
        const TimePoint end = now_ + by;
        for (;;) {
            std::erase_if(pending_, [](const Entry& entry) { return entry.state->done; });
            auto due = std::min_element(pending_.begin(), pending_.end(),
                                        [](const Entry& a, const Entry& b) {
                                            return a.at != b.at ? a.at < b.at : a.order < b.order;
                                        });
            if (due == pending_.end() || due->at > end) break;
            const Entry entry = *due;
            pending_.erase(due);
            now_ = std::max(now_, entry.at);
            ScheduledCall::fire(entry.state);
        }
        now_ = end;
    }
    // Calls scheduled and neither run nor cancelled.
    std::size_t pendingCount() {
        std::erase_if(pending_, [](const Entry& entry) { return entry.state->done; });
        return pending_.size();
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - TimePoint());
    }

    int slices = 0;
    std::function<void()> onSlice;
    // Told of every call scheduled, with its delay.
    std::function<void(std::chrono::milliseconds)> onSchedule;
    // Told of every call cancelled before it ran (its handle cancelled, reassigned or
    // destroyed), with the delay it was scheduled with.
    std::function<void(std::chrono::milliseconds)> onCancel;

    FakeClock() = default;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    // Calls still pending when the clock goes are not reported.
    ~FakeClock() override { *self_ = nullptr; }

  private:
    struct CancelNotice {
        CancelNotice(std::shared_ptr<FakeClock*> clock, std::chrono::milliseconds after)
            : clock(std::move(clock)), after(after) {}
        ~CancelNotice() {
            if (!ran && *clock != nullptr && (*clock)->onCancel) (*clock)->onCancel(after);
        }
        CancelNotice(const CancelNotice&) = delete;
        CancelNotice& operator=(const CancelNotice&) = delete;
        std::shared_ptr<FakeClock*> clock;
        std::chrono::milliseconds after;
        bool ran = false;
    };

    struct Entry {
        TimePoint at;
        unsigned long order;
        std::shared_ptr<ScheduledCall::State> state;
    };
    std::shared_ptr<FakeClock*> self_ = std::make_shared<FakeClock*>(this);
    TimePoint now_{};
    unsigned long next_ = 0;
    std::vector<Entry> pending_;
};

}  // namespace pilo::test
