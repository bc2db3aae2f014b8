#pragma once

#include "platform/hot_key_service.h"
#include "preferences/editor_shortcut.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pilo {

// One global hot key of the application: 1 the screenshot shortcut, 2 Escape during a screenshot
// run. Reacts only to presses of its own identifier; releases its grab when destroyed. The
// service must outlive it.
class ScreenshotHotKey {
  public:
    static constexpr std::uint32_t kScreenshotIdentifier = 1;
    static constexpr std::uint32_t kEscapeIdentifier = 2;
    // The hot keys' four-character signature 'PILO'.
    static constexpr std::uint32_t kSignature = 0x50494C4F;

    ScreenshotHotKey(HotKeyService& service, std::uint32_t identifier);
    ~ScreenshotHotKey();
    ScreenshotHotKey(const ScreenshotHotKey&) = delete;
    ScreenshotHotKey& operator=(const ScreenshotHotKey&) = delete;

    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // Called when the system refuses the registered shortcut after having taken it (a desktop
    // portal's late answer); the hot key has no shortcut then.
    void setRefusalHandler(std::function<void()> handler) { refused_ = std::move(handler); }
    std::uint32_t identifier() const { return identifier_; }
    // The shortcut currently registered.
    const std::optional<EditorShortcut>& current() const { return current_; }

    // Moves the hot key to the shortcut. A refusal (no control, option or command, or the system
    // declines the combination) changes nothing: the previous registration stays active.
    bool registerShortcut(const EditorShortcut& shortcut);
    // While a shortcut recorder records, our own grab would swallow the press of the shortcut in
    // force before the recorder sees it: the grab is given up meanwhile (the shortcut stays
    // current) and taken again after. A combination taken by another program meanwhile is a
    // refusal, reported to the refusal handler.
    void setSuspended(bool suspended);

  private:
    HotKeyService::EventStatus handleEvent(std::optional<HotKeyService::HotKeyId> id) const;

    HotKeyService& service_;
    std::uint32_t identifier_;
    std::function<void()> handler_;
    std::function<void()> refused_;
    std::optional<EditorShortcut> current_;
    bool suspended_ = false;
    // Declared last so that release runs first: the grab, then the handler installation.
    std::unique_ptr<HotKeyService::HandlerInstallation> eventRef_;
    std::unique_ptr<HotKeyService::Registration> ref_;
};

}  // namespace pilo
