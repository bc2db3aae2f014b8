#pragma once

#include "platform/hot_key_service.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pilo::test {

// A hot-key service in memory: combinations can be marked as held by another application, and
// presses are delivered at once to the handlers, newest first, as the real service does.
class FakeHotKeyService final : public HotKeyService {
  public:
    struct Combination {
        std::uint16_t keyCode;
        std::uint32_t modifiers;
        friend bool operator==(const Combination&, const Combination&) = default;
    };

    // Held by another application: registering it is refused.
    std::vector<Combination> taken;
    // Told of every registration attempt, before it is answered.
    std::function<void()> onRegister;

    std::unique_ptr<Registration> registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers,
                                                 HotKeyId id) override {
        if (onRegister) onRegister();
        const Combination combination{keyCode, modifiers};
        if (std::find(taken.begin(), taken.end(), combination) != taken.end()) return nullptr;
        auto entry = std::make_shared<Active>(Active{combination, id});
        active_.push_back(entry);
        return std::make_unique<Token<Registration>>([this, entry] { std::erase(active_, entry); });
    }

    std::unique_ptr<HandlerInstallation> installHandler(Handler handler) override {
        auto entry = std::make_shared<Handler>(std::move(handler));
        handlers_.push_back(entry);
        return std::make_unique<Token<HandlerInstallation>>(
            [this, entry] { std::erase(handlers_, entry); });
    }

    // The combinations registered now, oldest first.
    std::vector<Combination> registered() const {
        std::vector<Combination> result;
        for (const auto& entry : active_) result.push_back(entry->combination);
        return result;
    }
    std::size_t handlerCount() const { return handlers_.size(); }

    // A press of a registered combination; false when nothing is registered for it.
    bool press(std::uint16_t keyCode, std::uint32_t modifiers) {
        for (const auto& entry : active_) {
            if (entry->combination == Combination{keyCode, modifiers}) {
                deliver(entry->id);
                return true;
            }
        }
        return false;
    }

    // Delivers an event as the system would (none: an event without an identifier); answers
    // whether a handler took it.
    EventStatus deliver(std::optional<HotKeyId> id) {
        const auto snapshot = handlers_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (std::find(handlers_.begin(), handlers_.end(), *it) == handlers_.end()) continue;
            if ((**it)(id) == EventStatus::handled) return EventStatus::handled;
        }
        return EventStatus::notHandled;
    }

  private:
    struct Active {
        Combination combination;
        HotKeyId id;
    };

    template <typename Base>
    class Token final : public Base {
      public:
        explicit Token(std::function<void()> release) : release_(std::move(release)) {}
        ~Token() override { release_(); }

      private:
        std::function<void()> release_;
    };

    std::vector<std::shared_ptr<Active>> active_;
    std::vector<std::shared_ptr<Handler>> handlers_;
};

}  // namespace pilo::test
