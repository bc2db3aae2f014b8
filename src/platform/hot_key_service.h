#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pilo {

// System-wide hot keys: grabs key combinations for the whole desktop and hands their presses, on
// the main thread through the event loop, to the installed handlers.
class HotKeyService {
  public:
    // Modifier mask of a registration.
    static constexpr std::uint32_t kCommandKey = 256;
    static constexpr std::uint32_t kShiftKey = 512;
    static constexpr std::uint32_t kOptionKey = 2048;
    static constexpr std::uint32_t kControlKey = 4096;

    struct HotKeyId {
        std::uint32_t signature = 0;
        std::uint32_t number = 0;
    };

    enum class EventStatus { handled, notHandled };
    // Receives the identifier of the pressed hot key, or none when the event carries none.
    using Handler = std::function<EventStatus(std::optional<HotKeyId>)>;

    // A live grab; destroying it releases the combination. Harmless after the service is gone.
    class Registration {
      public:
        virtual ~Registration() = default;
        // Where the answer comes later (a desktop asked over D-Bus), called once if the
        // combination turns out refused after all. Grabs that answer at once never call it.
        virtual void setRefusalHandler(std::function<void()>) {}
    };
    // A live handler; destroying it removes the handler. Harmless after the service is gone.
    class HandlerInstallation {
      public:
        virtual ~HandlerInstallation() = default;
    };

    virtual ~HotKeyService() = default;

    // Grabs the key (virtual key code) with exactly these modifiers; none when the system refuses,
    // for instance because another application holds the combination.
    virtual std::unique_ptr<Registration> registerHotKey(std::uint16_t keyCode,
                                                         std::uint32_t modifiers, HotKeyId id) = 0;
    // Handlers are asked newest first; the first that answers handled ends the delivery.
    virtual std::unique_ptr<HandlerInstallation> installHandler(Handler handler) = 0;
};

}  // namespace pilo
