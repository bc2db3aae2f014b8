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

class AlertPresenter;
class Clock;
class FileManager;
class RunningApps;
class Trash;
class Workspace;

// The services of the update apply mode, which needs neither X11 nor the session bus: with a
// display its alert is a dialog, without one (a headless session, a display that went away) two
// lines on standard error.
class LinuxApplyPlatform {
  public:
    explicit LinuxApplyPlatform(bool display);
    ~LinuxApplyPlatform();
    LinuxApplyPlatform(const LinuxApplyPlatform&) = delete;
    LinuxApplyPlatform& operator=(const LinuxApplyPlatform&) = delete;

    Clock& clock();
    FileManager& files();
    Trash& trash();
    RunningApps& runningApps();
    Workspace& workspace();
    AlertPresenter& alerts();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace pilo
