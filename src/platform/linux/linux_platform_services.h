#pragma once

#include "platform/platform_services.h"

#include <memory>

namespace pilo {

// Owns the Linux implementation of every platform service. Build it once the application
// object exists (the X11 and D-Bus services need it) and keep it for the life of the process.
class LinuxPlatform {
  public:
    LinuxPlatform();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    PlatformServices& services() { return *services_; }

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<PlatformServices> services_;
};

std::unique_ptr<LinuxPlatform> makeLinuxPlatformServices();

}  // namespace pilo
