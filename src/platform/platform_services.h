#pragma once

namespace pilo {

class AlertPresenter;
class Clock;
class DesktopInput;
class DistributedNotifications;
class FileManager;
class HotKeyService;
class Keychain;
class LoginItems;
class RunningApps;
class ScreenCapture;
class Screens;
class TextRecognizer;
class Trash;
class WindowList;
class Workspace;

// Every operating-system service the application uses, built once per process: the Linux set
// in main, fakes in tests. Controllers take what they need from here and never build their own.
struct PlatformServices {
    Clock& clock;
    FileManager& files;
    Trash& trash;
    RunningApps& runningApps;
    Workspace& workspace;
    AlertPresenter& alerts;
    DistributedNotifications& notifications;
    HotKeyService& hotKeys;
    Screens& screens;
    ScreenCapture& screenCapture;
    WindowList& windowList;
    // Safe to call from background queues; serves one recognition at a time.
    TextRecognizer& textRecognizer;
    Keychain& keychain;
    DesktopInput& desktop;
    LoginItems& loginItems;
};

}  // namespace pilo
