// The activation of a running copy by later launches, over a real session bus.
#include "app/app_delegate.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "fakes/fake_platform.h"
#include "install/pilo_running_apps.h"
#include "platform/linux/dbus_distributed_notifications.h"
#include "platform/process_identity.h"
#include "preferences/user_defaults.h"
#include "support/private_session_bus.h"
#include "screenshot/screenshot_flow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Builds the signal the notification class matches by path, interface and member, with the
// notification name first and the object second. It goes out from whichever connection is passed
// in.
void sendFrom(QDBusConnection& connection, const QString& name, const QString& object) {
    QDBusMessage signal = QDBusMessage::createSignal(DBusDistributedNotifications::kPath,
                                                     DBusDistributedNotifications::kInterface,
                                                     DBusDistributedNotifications::kMember);
    signal << name << object;
    connection.send(signal);
}

// A copy of the application as the user launches it: its own folders in dir, the real session
// bus, fakes for everything else.
struct Launch {
    // The members are declared so that services comes after fakes and notifications, which it
    // refers to. delegate is declared last, so it is built after them and destroyed first. Two
    // launches given the same dir share the defaults and support folder, so the later one meets
    // the running one's instance.
    Launch(const QString& dir, QStringList arguments)
        : defaults(dir + QStringLiteral("/defaults.ini")), fakes(dir + QStringLiteral("/trash")) {
        AppEnvironment environment;
        environment.bundlePath = dir + QStringLiteral("/not-a-bundle");
        environment.supportFolder = dir + QStringLiteral("/support");
        environment.suiteDirectory = dir + QStringLiteral("/dock");
        delegate =
            std::make_unique<AppDelegate>(std::move(arguments), defaults, services, environment);
    }
    UserDefaults defaults;
    test::FakePlatform fakes;
    DBusDistributedNotifications notifications;
    PlatformServices services{.clock = fakes.clock,
                              .files = fakes.files,
                              .trash = fakes.trash,
                              .runningApps = fakes.runningApps,
                              .workspace = fakes.workspace,
                              .alerts = fakes.alerts,
                              .notifications = notifications,
                              .hotKeys = fakes.hotKeys,
                              .screens = fakes.screens,
                              .screenCapture = fakes.screenCapture,
                              .windowList = fakes.windowList,
                              .textRecognizer = fakes.textRecognizer,
                              .keychain = fakes.keychain,
                              .desktop = fakes.desktop,
                              .loginItems = fakes.loginItems};
    std::unique_ptr<AppDelegate> delegate;
};

// The steps of a launch that matter here, in the order the application takes them.
void finishLaunch(AppDelegate& delegate) {
    // The window must exist before the replays, since a duplicate activation brings it forward.
    delegate.buildMenu();
    delegate.buildWindow();
    delegate.replayDuplicateActivation();
    delegate.replayScreenshotRequest();
}

// One private bus and one QApplication serve all the tests in the suite.
class Activation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus = new test::PrivateSessionBus;
        // Before anything in this process touches the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "activation_dbus_test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // The application goes before the bus it is connected to.
        delete application;
        delete bus;
    }
    static inline test::PrivateSessionBus* bus = nullptr;
    static inline QApplication* application = nullptr;
};

TEST_F(Activation, OnlyTheNamedNotificationForThisUserReachesAnObserver) {
    ASSERT_FALSE(bus->address().isEmpty());
    QObject context;
    int received = 0;
    DBusDistributedNotifications().addObserver(PiloRunningApps::activateNotification,
                                               currentUserIdentifier(), &context,
                                               [&received] { ++received; });
    QDBusConnection sender =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("later-launch"));
    ASSERT_TRUE(sender.isConnected());
    // One sender's signals arrive in order: the two that do not count come first.
    sendFrom(sender, PiloRunningApps::activateNotification, QStringLiteral("4242"));
    // Neither this signal nor the one before it should count: the object "4242" is not this user,
    // and the name here is another notification.
    sendFrom(sender, QStringLiteral("com.pilo.other"), currentUserIdentifier());
    sendFrom(sender, PiloRunningApps::activateNotification, currentUserIdentifier());
    // Signals from one sender arrive in order, so reaching 1 after the third signal shows the
    // first two were delivered and dropped, not merely late.
    ASSERT_TRUE(test::waitUntil([&] { return received == 1; }));
    // A second matching signal counts again, so the observer fires for every post and not just
    // once.
    sendFrom(sender, PiloRunningApps::activateNotification, currentUserIdentifier());
    ASSERT_TRUE(test::waitUntil([&] { return received == 2; }));
    QDBusConnection::disconnectFromBus(QStringLiteral("later-launch"));
}

// A later launch posts and exits at once; the running copy may be busy (building its window,
// or stopped) until long after. Its request must still count.
TEST_F(Activation, ARequestWhoseSenderHasLeftTheBusStillArrives) {
    QObject context;
    int received = 0;
    DBusDistributedNotifications().addObserver(PiloRunningApps::activateNotification,
                                               currentUserIdentifier(), &context,
                                               [&received] { ++received; });
    QString sender;
    {
        QDBusConnection later =
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("exited-launch"));
        ASSERT_TRUE(later.isConnected());
        // Keeps the connection's unique name so the bus can later be asked whether that sender is
        // gone.
        sender = later.baseService();
        sendFrom(later, PiloRunningApps::activateNotification, currentUserIdentifier());
        // Out before the connection closes: the bus answers one connection's messages in order.
        later.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("exited-launch"));

    // This thread handles no event until the bus has seen the sender go.
    QDBusConnection watcher =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.isConnected());
    bool gone = false;
    // Polls the bus's own registry every millisecond for up to ten seconds. These are blocking
    // calls, so this thread runs no event handling while it waits.
    for (QDeadlineTimer deadline(10000); !gone && !deadline.hasExpired(); QThread::msleep(1)) {
        gone = !watcher.interface()->isServiceRegistered(sender).value();
    }
    ASSERT_TRUE(gone);
    // Nothing has been delivered yet, because delivery waits on this thread's events.
    EXPECT_EQ(received, 0);

    // Once events run, the signal still arrives even though its sender has already left the bus.
    EXPECT_TRUE(test::waitUntil([&] { return received == 1; }));
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

TEST_F(Activation, ALaterLaunchBringsTheRunningCopyForwardOnceItsWindowExists) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + QStringLiteral("/defaults.ini"));
    AppEnvironment environment;
    environment.bundlePath = dir.path() + QStringLiteral("/not-a-bundle");
    environment.supportFolder = dir.path() + QStringLiteral("/support");
    environment.suiteDirectory = dir.path() + QStringLiteral("/dock");
    // The real session bus; everything else stays in the test.
    test::FakePlatform fakes(dir.path() + QStringLiteral("/trash"));
    DBusDistributedNotifications notifications;
    PlatformServices services{.clock = fakes.clock,
                              .files = fakes.files,
                              .trash = fakes.trash,
                              .runningApps = fakes.runningApps,
                              .workspace = fakes.workspace,
                              .alerts = fakes.alerts,
                              .notifications = notifications,
                              .hotKeys = fakes.hotKeys,
                              .screens = fakes.screens,
                              .screenCapture = fakes.screenCapture,
                              .windowList = fakes.windowList,
                              .textRecognizer = fakes.textRecognizer,
                              .keychain = fakes.keychain,
                              .desktop = fakes.desktop,
                              .loginItems = fakes.loginItems};
    AppDelegate delegate({}, defaults, services, environment);
    // The first launch in a fresh folder gets true here and holds the instance lock.
    ASSERT_TRUE(delegate.prepareInstallationAndInstance());
    ASSERT_TRUE(delegate.instance().instanceLock());

    // What a later launch posts.
    DBusDistributedNotifications().post(PiloRunningApps::activateNotification,
                                        currentUserIdentifier());
    // The request arrives before any window exists, so it is only kept as pending.
    ASSERT_TRUE(test::waitUntil([&] { return delegate.instance().pendingDuplicateActivation(); }));
    EXPECT_FALSE(delegate.hasWindow());

    delegate.buildWindow();
    ASSERT_TRUE(delegate.hasWindow());
    // Replaying after the window is built clears the pending flag and shows the window.
    delegate.replayDuplicateActivation();
    EXPECT_FALSE(delegate.instance().pendingDuplicateActivation());
    EXPECT_TRUE(delegate.window()->isVisible());
}

TEST_F(Activation, ALaterLaunchWithTheScreenshotArgumentStartsASelectionInTheRunningCopy) {
    QTemporaryDir dir;
    Launch running(dir.path(), {});
    ASSERT_TRUE(running.delegate->prepareInstallationAndInstance());
    finishLaunch(*running.delegate);
    ASSERT_TRUE(running.delegate->window()->isVisible());

    {
        Launch later(dir.path(), {QStringLiteral("--screenshot-translation")});
        // Meeting the running copy, this launch gets false and passes its screenshot request over
        // the bus. It is destroyed when the block ends, like a process that has exited.
        EXPECT_FALSE(later.delegate->prepareInstallationAndInstance()) << "the later launch quits";
    }
    ASSERT_TRUE(test::waitUntil([&] { return running.delegate->screenshotInProgress(); }));
    // The capture hides the window; the request never brought it forward.
    EXPECT_FALSE(running.delegate->window()->isVisible());
    // The fake clock does not move on its own, so the flow reaches its selection only once it is
    // advanced past the capture delay.
    running.fakes.clock.advance(ScreenshotFlow::kCaptureDelay);
    ASSERT_TRUE(test::waitUntil(
        [&] { return running.delegate->screenshot().selectionSession() != nullptr; }));
    running.delegate->cancelScreenshot();
    // Cancelling the selection shows the window again.
    EXPECT_TRUE(running.delegate->window()->isVisible());
}

TEST_F(Activation, AScreenshotRequestDuringTheLaunchWaitsForItsEnd) {
    QTemporaryDir dir;
    Launch running(dir.path(), {});
    ASSERT_TRUE(running.delegate->prepareInstallationAndInstance());
    DBusDistributedNotifications().post(PiloRunningApps::screenshotNotification,
                                        currentUserIdentifier());
    ASSERT_TRUE(
        test::waitUntil([&] { return running.delegate->instance().pendingScreenshotRequest(); }));
    // The request arrived between the instance check and the end of the launch, so it is held and
    // not started.
    EXPECT_FALSE(running.delegate->screenshotInProgress());
    finishLaunch(*running.delegate);
    EXPECT_FALSE(running.delegate->instance().pendingScreenshotRequest());
    // replayScreenshotRequest inside finishLaunch is what starts the held request.
    EXPECT_TRUE(running.delegate->screenshotInProgress());
    running.delegate->cancelScreenshot();
}

TEST_F(Activation, AFirstLaunchWithTheScreenshotArgumentStartsOneOnceLaunched) {
    // The third case shows that the argument counts wherever it stands among the others.
    const std::vector<std::pair<QStringList, bool>> cases = {
        {{}, false},
        {{QStringLiteral("--screenshot-translation")}, true},
        {{QStringLiteral("--smoke"), QStringLiteral("--screenshot-translation")}, true},
    };
    for (const auto& [arguments, starts] : cases) {
        QTemporaryDir dir;
        Launch first(dir.path(), arguments);
        ASSERT_TRUE(first.delegate->prepareInstallationAndInstance());
        // No screenshot starts before the launch is finished, whatever the arguments.
        EXPECT_FALSE(first.delegate->screenshotInProgress());
        finishLaunch(*first.delegate);
        EXPECT_EQ(first.delegate->screenshotInProgress(), starts)
            << arguments.join(' ').toStdString();
        first.delegate->cancelScreenshot();
    }
}

}  // namespace
}  // namespace pilo
