#pragma once

#include "fakes/fake_clock.h"
#include "fakes/fake_desktop_input.h"
#include "fakes/fake_hot_key_service.h"
#include "fakes/fake_install_services.h"
#include "fakes/fake_keychain.h"
#include "fakes/fake_login_items.h"
#include "fakes/fake_screen_capture.h"
#include "fakes/fake_screens.h"
#include "fakes/fake_text_recognizer.h"
#include "platform/linux/linux_file_manager.h"
#include "platform/platform_services.h"

#include <QString>

namespace pilo::test {

// The platform services of a test: fakes where the test controls time, the screen, other
// processes and what the user is shown; the real file system in the test's own folders.
struct FakePlatform {
    explicit FakePlatform(const QString& trashFolder) : trash(trashFolder) {}

    FakeClock clock;
    LinuxFileManager files;
    FakeTrash trash;
    FakeRunningApps runningApps;
    FakeWorkspace workspace;
    FakeAlerts alerts;
    FakeNotifications notifications;
    FakeHotKeyService hotKeys;
    // One 1920 × 1080 screen with a 25-point bar at the top.
    FakeScreens screens{
        {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}}};
    FakeScreenCapture screenCapture;
    FakeWindowList windowList;

    FakeTextRecognizer textRecognizer;
    FakeKeychain keychain;
    // The pointer far from every window, no button held.
    FakeDesktopInput desktop;
    FakeLoginItems loginItems;

    PlatformServices services{
        .clock = clock,
        .files = files,
        .trash = trash,
        .runningApps = runningApps,
        .workspace = workspace,
        .alerts = alerts,
        .notifications = notifications,
        .hotKeys = hotKeys,
        .screens = screens,
        .screenCapture = screenCapture,
        .windowList = windowList,
        .textRecognizer = textRecognizer,
        .keychain = keychain,
        .desktop = desktop,
        .loginItems = loginItems,
    };
};

}  // namespace pilo::test
