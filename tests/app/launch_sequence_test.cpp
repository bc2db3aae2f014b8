// The whole launch sequence on fake platform services: what the user sees, in which order.
#include "app/app_delegate.h"
#include "app/editor.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "common/test_paths.h"
#include "fakes/fake_platform.h"
#include "folding/folded_panel.h"
#include "install/app_instance_lock.h"
#include "install/pilo_running_apps.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

class LaunchSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        home = temp.path() + "/home";
        support = temp.path() + "/support";
        QDir().mkpath(home + "/Applications");
        platform.hotKeys.onRegister = [this] { record("hot key"); };
        platform.notifications.onAddObserver = [this] {
            const QString& name = platform.notifications.observers.back().first;
            record(name == PiloRunningApps::screenshotNotification ? "screenshot request observer"
                                                                   : "activation observer");
        };
        platform.loginItems.onRegister = [this] { record("login item"); };
        platform.clock.onSchedule = [this](std::chrono::milliseconds after) {
            record("timer " + std::to_string(after.count()) + " ms");
        };
    }

    std::unique_ptr<AppDelegate> launchFrom(const QString& bundlePath,
                                            const QStringList& arguments = {}) {
        AppEnvironment environment;
        environment.bundlePath = bundlePath;
        environment.supportFolder = support;
        environment.home = home;
        environment.systemApplications = temp.path() + "/system-applications";
        environment.transport = transport.function();
        auto app =
            std::make_unique<AppDelegate>(arguments, defaults, platform.services, environment);
        delegate = app.get();
        app->finishApplicationLaunch();
        record("launch returned");
        return app;
    }

    // Each step notes what was already visible when it happened.
    void record(const std::string& step) {
        const bool window = delegate && delegate->hasWindow() && delegate->window()->isVisible();
        const QString status = delegate ? delegate->statusText() : QString();
        steps.push_back(step + (window ? " | window" : "") +
                        (status.isEmpty() ? "" : " | " + status.toStdString()));
    }

    QTemporaryDir temp;
    QString home;
    QString support;
    UserDefaults defaults{temp.path() + "/defaults.ini"};
    test::FakePlatform platform{temp.path() + "/trash"};
    test::ScriptedTransport transport;
    AppDelegate* delegate = nullptr;
    std::vector<std::string> steps;
};

TEST_F(LaunchSequence, AnInstalledCopyTakesTheLockThenShowsTheWindowThenRegistersThenConnects) {
    const test::TestBundle bundle(QStringLiteral("https://127.0.0.1:1/"));
    const QString installed = home + QString::fromUtf8("/Applications/墨舟.app");
    platform.files.copyItem(bundle.path(), installed);

    const auto app = launchFrom(installed);
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "activation observer",
                         "screenshot request observer",
                         // First run: launch at login is on by default.
                         "login item",
                         // With the window come the suite's 0.8 s tick, then the hover poll.
                         "timer 800 ms | window",
                         "timer 100 ms | window",
                         "hot key | window",
                         // Once the service client is up, the first update check is armed.
                         "timer 4000 ms | window | 正在连接…",
                         "launch returned | window | 正在连接…",
                     }));
    ASSERT_TRUE(test::waitUntil(
        [&] { return app->statusText() == QString::fromUtf8("输入中文，表达简单一点。"); }));

    EXPECT_TRUE(platform.alerts.shown.empty());
    EXPECT_TRUE(platform.workspace.opens.empty()) << "nothing was relaunched";
    EXPECT_EQ(platform.hotKeys.registered().size(), 1u);
    ASSERT_TRUE(app->instance().instanceLock());
    AppInstanceLock second(support);
    EXPECT_FALSE(second.acquire()) << "the instance lock is held";
    EXPECT_EQ(platform.notifications.observers.size(), 2u);
    EXPECT_EQ(app->window()->input, QApplication::focusWidget());
    ASSERT_NE(app->foldedPanel(), nullptr);
    EXPECT_FALSE(app->foldedPanel()->isVisible()) << "the handle waits for the first fold";
    EXPECT_TRUE(app->launchAtLogin());
    EXPECT_EQ(defaults.boolean(defaultsKeys::kLaunchAtLogin), true);
    EXPECT_TRUE(defaults.contains(defaultsKeys::kLoginDefaultApplied));
}

// At termination the updater is closed before anything else stops: whatever it still finishes
// meets the other subsystems as they were. Each subsystem's timer shows when it stopped: the
// update check (4 s), the suite file's tick (0.8 s), the hover poll (0.1 s).
TEST_F(LaunchSequence, TerminationClosesTheUpdaterFirst) {
    const test::TestBundle bundle(QStringLiteral("https://127.0.0.1:1/"));
    const QString installed = home + QString::fromUtf8("/Applications/墨舟.app");
    platform.files.copyItem(bundle.path(), installed);
    const auto app = launchFrom(installed);
    ASSERT_TRUE(app->updater() != nullptr && app->updater()->hasCheckTimer());

    std::vector<long> cancelled;
    platform.clock.onCancel = [&](std::chrono::milliseconds after) {
        cancelled.push_back(static_cast<long>(after.count()));
    };
    app->applicationWillTerminate();
    platform.clock.onCancel = nullptr;
    EXPECT_EQ(cancelled, (std::vector<long>{4000, 800, 100}));
}

TEST_F(LaunchSequence, TheLoginItemIsRegisteredOnTheFirstRunOnlyAndItsStateReadEveryTime) {
    const test::TestBundle bundle(QStringLiteral("https://127.0.0.1:1/"));
    const QString installed = home + QString::fromUtf8("/Applications/墨舟.app");
    platform.files.copyItem(bundle.path(), installed);
    {
        const auto first = launchFrom(installed);
        EXPECT_EQ(platform.loginItems.registrations, 1);
        first->applicationWillTerminate();
    }
    // The user switched it off in the desktop's settings meanwhile.
    platform.loginItems.current = LoginItems::Status::notRegistered;
    delegate = nullptr;
    const auto second = launchFrom(installed);
    EXPECT_EQ(platform.loginItems.registrations, 1);
    EXPECT_FALSE(second->launchAtLogin());
    EXPECT_EQ(defaults.boolean(defaultsKeys::kLaunchAtLogin), false);
}

TEST_F(LaunchSequence, ACopyOutsideTheApplicationsFolderInstallsHandsOverAndShowsNothing) {
    // The signed development bundle, as if just downloaded.
    const QString downloaded = temp.path() + QString::fromUtf8("/Downloads/墨舟.app");
    QDir().mkpath(temp.path() + "/Downloads");
    platform.files.copyItem(pilo::test::bundleDir(), downloaded);

    const auto app = launchFrom(downloaded);
    EXPECT_EQ(steps, (std::vector<std::string>{"launch returned"}));
    EXPECT_TRUE(platform.alerts.shown.empty());
    ASSERT_EQ(platform.workspace.opens.size(), 1u);
    EXPECT_EQ(platform.workspace.opens[0].bundlePath,
              home + QString::fromUtf8("/Applications/墨舟.app"));
    EXPECT_TRUE(platform.workspace.opens[0].configuration.arguments.contains(
        PiloRunningApps::installerPidArgument));
    EXPECT_TRUE(
        QFileInfo::exists(home + QString::fromUtf8("/Applications/墨舟.app/Contents/Info.plist")));
    EXPECT_FALSE(app->hasWindow());
    EXPECT_TRUE(platform.hotKeys.registered().empty());
    EXPECT_EQ(app->gateway(), nullptr);
    EXPECT_EQ(platform.loginItems.registrations, 0) << "only the copy that stays registers";
}

// What the user asked of the first launch is asked of the installed copy it hands over to: the
// smoke text (so that "run.sh --smoke-text 你好" prints the translation) and a screenshot.
TEST_F(LaunchSequence, TheInstalledCopyIsHandedTheUsersArguments) {
    const QString downloaded = temp.path() + QString::fromUtf8("/Downloads/墨舟.app");
    QDir().mkpath(temp.path() + "/Downloads");
    platform.files.copyItem(pilo::test::bundleDir(), downloaded);
    const QString program = downloaded + "/Contents/MacOS/zovizadud";
    const struct {
        QStringList arguments;
        QStringList handed;
    } cases[] = {
        {{program}, {}},
        {{program, "--smoke-text", "你好"}, {"--smoke-text", "你好"}},
        {{program, "--screenshot-translation"}, {"--screenshot-translation"}},
        {{program, "--smoke-text", "--screenshot-translation"},
         {"--screenshot-translation", "--smoke-text", "--screenshot-translation"}},
    };
    for (const auto& c : cases) {
        platform.workspace.opens.clear();
        QDir(home + QString::fromUtf8("/Applications/墨舟.app")).removeRecursively();
        const auto app = launchFrom(downloaded, c.arguments);
        ASSERT_EQ(platform.workspace.opens.size(), 1u) << c.arguments.join(' ').toStdString();
        QStringList handed = platform.workspace.opens[0].configuration.arguments;
        // The installer's own hand-over argument and its value are not the user's.
        const qsizetype pid = handed.indexOf(PiloRunningApps::installerPidArgument);
        if (pid >= 0) handed.remove(pid, 2);
        EXPECT_EQ(handed, c.handed) << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace pilo
