/*
 * Builds the Linux service set. LinuxPlatform::Parts holds one object per service and picks the
 * X11 or portal variant of hot keys, screen capture and window lists by the display session.
 * PlatformServices then holds references into Parts. LinuxApplyPlatform keeps a smaller set and
 * picks its alert presenter by whether a display exists.
 */
#include "platform/linux/linux_platform_services.h"

#include "platform/bundle.h"
#include "platform/display_session.h"
#include "platform/linux/dbus_distributed_notifications.h"
#include "platform/linux/linux_file_manager.h"
#include "platform/linux/linux_running_apps.h"
#include "platform/linux/linux_trash.h"
#include "platform/linux/linux_workspace.h"
#include "platform/linux/ocr_module_loader.h"
#include "platform/linux/portal_global_shortcuts.h"
#include "platform/linux/portal_screen_capture.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/qtkeychain_keychain.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/wayland_window_list.h"
#include "platform/linux/widget_alert_presenter.h"
#include "platform/linux/x11_desktop_input.h"
#include "platform/linux/x11_hot_key_service.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/xdg_autostart_login_items.h"
#include "platform/standard_error_alert_presenter.h"

namespace pilo {

struct LinuxPlatform::Parts {
    SystemClock clock;
    LinuxFileManager files;
    LinuxTrash trash;
    LinuxRunningApps runningApps;
    LinuxWorkspace workspace{runningApps};
    WidgetAlertPresenter alerts;
    DBusDistributedNotifications notifications;
    X11HotKeyService x11HotKeys;
    PortalHotKeyService portalHotKeys;
    // This reads session, which is declared further down; it is called only from LinuxPlatform's
    // constructor, after Parts is fully built.
    HotKeyService& hotKeys() {
        if (session == DisplaySession::wayland) return portalHotKeys;
        return x11HotKeys;
    }
    QtScreens screens;
    X11ScreenCapture x11ScreenCapture;
    // The callback lists each screen's frame passed through flippedRect with the primary display's
    // top. It captures this, so Parts must outlive the capture. clock is declared earlier and is
    // therefore built before it is passed here.
    PortalScreenCapture portalScreenCapture{
        [this] {
            const std::vector<ScreenDescription> displays = screens.screens();
            const double top = primaryTop(displays);
            std::vector<Rect> frames;
            for (const ScreenDescription& display : displays) {
                frames.push_back(flippedRect(display.frame, top));
            }
            return frames;
        },
        clock};
    ScreenCapture& screenCapture() {
        if (session == DisplaySession::wayland) return portalScreenCapture;
        return x11ScreenCapture;
    }
    // Fixed at construction, so every selector above returns the same object for the life of
    // Parts.
    DisplaySession session = currentDisplaySession();
    X11WindowList x11WindowList;
    WaylandWindowList waylandWindowList;
    WindowList& windowList() {
        if (session == DisplaySession::wayland) return waylandWindowList;
        return x11WindowList;
    }
    // The module next to the running executable's bundle, looked up on first use.
    OcrModuleRecognizer textRecognizer{[] { return ocrModuleInBundle(Bundle::main().path()); }};
    QtKeychainKeychain keychain;
    X11DesktopInput desktop{screens};
    // Autostart entries go in the user's autostart folder and point at the running bundle, whose
    // path is looked up each time the lambda runs.
    XdgAutostartLoginItems loginItems{XdgAutostartLoginItems::userAutostartFolder(),
                                      [] { return Bundle::main().path(); }};
};

// parts_ is declared before services_, so every reference taken here points at a built object, and
// destruction drops services_ first.
LinuxPlatform::LinuxPlatform()
    : parts_(std::make_unique<Parts>()),
      services_(std::make_unique<PlatformServices>(PlatformServices{
          .clock = parts_->clock,
          .files = parts_->files,
          .trash = parts_->trash,
          .runningApps = parts_->runningApps,
          .workspace = parts_->workspace,
          .alerts = parts_->alerts,
          .notifications = parts_->notifications,
          .hotKeys = parts_->hotKeys(),
          .screens = parts_->screens,
          .screenCapture = parts_->screenCapture(),
          .windowList = parts_->windowList(),
          .textRecognizer = parts_->textRecognizer,
          .keychain = parts_->keychain,
          .desktop = parts_->desktop,
          .loginItems = parts_->loginItems,
      })) {}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<LinuxPlatform> makeLinuxPlatformServices() {
    return std::make_unique<LinuxPlatform>();
}

struct LinuxApplyPlatform::Parts {
    explicit Parts(bool display) : display(display) {}
    bool display;
    SystemClock clock;
    LinuxFileManager files;
    LinuxTrash trash;
    LinuxRunningApps runningApps;
    LinuxWorkspace workspace{runningApps};
    WidgetAlertPresenter dialogs;
    StandardErrorAlertPresenter standardError;
};

LinuxApplyPlatform::LinuxApplyPlatform(bool display) : parts_(std::make_unique<Parts>(display)) {}
LinuxApplyPlatform::~LinuxApplyPlatform() = default;
Clock& LinuxApplyPlatform::clock() {
    return parts_->clock;
}
FileManager& LinuxApplyPlatform::files() {
    return parts_->files;
}
Trash& LinuxApplyPlatform::trash() {
    return parts_->trash;
}
RunningApps& LinuxApplyPlatform::runningApps() {
    return parts_->runningApps;
}
Workspace& LinuxApplyPlatform::workspace() {
    return parts_->workspace;
}
AlertPresenter& LinuxApplyPlatform::alerts() {
    // display is fixed at construction, so every call returns the same presenter.
    if (parts_->display) return parts_->dialogs;
    return parts_->standardError;
}

}  // namespace pilo
