#pragma once

#include "fakes/fake_platform.h"
#include "platform/platform_services.h"

namespace pilo::test {

// The services of a test on a real desktop: time, screens and desktop input are real, every
// other service stays the test's own fake.
inline PlatformServices realDesktopServices(FakePlatform& fakes, Clock& clock, Screens& screens,
                                            DesktopInput& desktop) {
    return {.clock = clock,
            .files = fakes.files,
            .trash = fakes.trash,
            .runningApps = fakes.runningApps,
            .workspace = fakes.workspace,
            .alerts = fakes.alerts,
            .notifications = fakes.notifications,
            .hotKeys = fakes.hotKeys,
            .screens = screens,
            .screenCapture = fakes.screenCapture,
            .windowList = fakes.windowList,
            .textRecognizer = fakes.textRecognizer,
            .keychain = fakes.keychain,
            .desktop = desktop,
            .loginItems = fakes.loginItems};
}

}  // namespace pilo::test
