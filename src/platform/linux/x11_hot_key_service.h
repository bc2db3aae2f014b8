#pragma once

#include "platform/hot_key_service.h"

#include <memory>

namespace pilo {

class X11HotKeyGrabs;

// Hot keys as passive key grabs on the root windows of the application's own X connection, taken
// also with CapsLock and NumLock on so that those locks do not disable them. Needs a
// QGuiApplication on the xcb platform; without one every registration is refused.
class X11HotKeyService final : public HotKeyService {
  public:
    X11HotKeyService();
    ~X11HotKeyService() override;
    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    bool isAvailable() const;

    std::unique_ptr<Registration> registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers,
                                                 HotKeyId id) override;
    std::unique_ptr<HandlerInstallation> installHandler(Handler handler) override;

  private:
    // Shared with the registrations and handler installations, which may outlive the service.
    std::shared_ptr<X11HotKeyGrabs> grabs_;
};

}  // namespace pilo
