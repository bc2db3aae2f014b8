// The settings behind the menu and the panel, with the login item, the hot keys and the
// application around them replaced by stand-ins.
#include "preferences/settings_controller.h"

#include "fakes/fake_hot_key_service.h"
#include "fakes/fake_login_items.h"
#include "preferences/shortcuts_controller.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace pilo {
namespace {

// Implements both host interfaces and records every callback, so a test can check what the
// controllers asked for. It keeps the completions passed to clearTranslationCache and
// showClosePrompt, so the test decides when each asynchronous step ends and with which outcome.
struct RecordingHost : ShortcutsHost, SettingsHost {
    // Status lines in the order they were shown.
    std::vector<std::pair<QString, bool>> statuses;
    std::vector<CapitalizationStyle> capitalizations;
    std::vector<bool> autoFolds;
    // When false, clearTranslationCache returns false and keeps no completion, so the controller
    // has nothing to wait for and should stay idle.
    bool hasClient = true;
    // Holds the completion until the test calls it; a test only calls it after a
    // clearTranslationCache that returned true, because calling an empty std::function throws.
    std::function<void(Result<void>)> pendingClear;
    // Returned by closeIgnored; setting it to true makes windowShouldClose do nothing at all,
    // whatever close behaviour is stored.
    bool ignored = false;
    // The completion from the latest showClosePrompt; calling it stands for the user's choice plus
    // the state of the remember checkbox.
    std::function<void(CloseBehavior, bool)> prompt;
    // Counters of how often the controller asked for each action; the table tests compare them per
    // case.
    int prompts = 0;
    int terminations = 0;
    int folds = 0;
    int windowCloses = 0;

    void setStatus(const QString& text, bool error) override { statuses.emplace_back(text, error); }
    void shortcutsDidChange() override {}
    void beginScreenshotTranslation() override {}
    void capitalizationDidChange(CapitalizationStyle style) override {
        capitalizations.push_back(style);
    }
    void autoFoldDidChange(bool on) override { autoFolds.push_back(on); }
    bool clearTranslationCache(std::function<void(Result<void>)> completion) override {
        if (!hasClient) return false;
        pendingClear = std::move(completion);
        return true;
    }
    bool closeIgnored() const override { return ignored; }
    void showClosePrompt(std::function<void(CloseBehavior, bool)> completion) override {
        ++prompts;
        prompt = std::move(completion);
    }
    void terminate() override { ++terminations; }
    void foldToBackground() override { ++folds; }
    void mainWindowWillClose() override { ++windowCloses; }

    // Returns an empty optional when nothing was shown, so comparing it with an expected pair
    // fails visibly instead of reading back() of an empty vector.
    std::optional<std::pair<QString, bool>> lastStatus() const {
        if (statuses.empty()) return std::nullopt;
        return statuses.back();
    }
};

// Members are built in declaration order, so dir exists before defaults uses its path; the ini
// file lives in the temporary directory and disappears with it.
class Settings : public ::testing::Test {
  protected:
    // Rebuilds both controllers from whatever is stored at the time, so tests seed defaults first
    // and call this again to stand for a next launch. The settings controller takes the shortcuts
    // controller by reference, which is why the shortcuts controller is built first.
    void start() {
        shortcuts = std::make_unique<ShortcutsController>(defaults, hotKeys, host);
        shortcuts->registerScreenshotHotKey();
        settings = std::make_unique<SettingsController>(defaults, loginItems, *shortcuts, host);
    }
    // Reads the raw stored string, empty when the key is absent, so tests can tell "never stored"
    // apart from any stored value.
    std::optional<QString> stored(const QString& key) const { return defaults.string(key); }

    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    test::FakeHotKeyService hotKeys;
    test::FakeLoginItems loginItems;
    RecordingHost host;
    std::unique_ptr<ShortcutsController> shortcuts;
    std::unique_ptr<SettingsController> settings;
};

// Only the exact lowercase "background" and "quit" act without asking; "Background" with a capital
// letter prompts just as an absent value or "ask" does. In no case is anything written back.
TEST_F(Settings, TheStoredCloseBehaviourDecidesWhetherToAskFoldOrQuit) {
    const struct {
        std::optional<QString> stored;
        int prompts, folds, terminations;
    } cases[] = {
        {std::nullopt, 1, 0, 0},
        {QStringLiteral("ask"), 1, 0, 0},
        {QStringLiteral("Background"), 1, 0, 0},
        {QStringLiteral("background"), 0, 1, 0},
        {QStringLiteral("quit"), 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("absent")).toStdString());
        // The host is reset so the counters start at zero; defaults persist across cases, so the
        // key is set or removed explicitly each time.
        host = RecordingHost();
        if (c.stored) {
            defaults.setString(defaultsKeys::kCloseBehavior, *c.stored);
        } else {
            defaults.remove(defaultsKeys::kCloseBehavior);
        }
        start();
        settings->windowShouldClose();
        EXPECT_EQ(host.prompts, c.prompts);
        EXPECT_EQ(host.folds, c.folds);
        EXPECT_EQ(host.terminations, c.terminations);
        // The prompt is never answered here, so it stays visible exactly in the cases that asked.
        EXPECT_EQ(settings->closePromptVisible(), c.prompts == 1);
        EXPECT_EQ(stored(defaultsKeys::kCloseBehavior), c.stored) << "nothing is stored";
        // windowShouldClose only asks, folds or quits; closingMainWindow is set by windowWillClose
        // alone.
        EXPECT_FALSE(settings->closingMainWindow()) << "the window itself never closes";
    }
}

// Choosing ask stands for cancelling: nothing is stored even with the checkbox ticked, and nothing
// folds or quits. Background and quit act once, and store their lowercase name only when
// remembered.
TEST_F(Settings, ThePromptsChoicesAndItsCheckbox) {
    const struct {
        const char* name;
        CloseBehavior choice;
        bool remember;
        std::optional<QString> stored;
        int folds, terminations;
    } cases[] = {
        {"cancel", CloseBehavior::ask, false, std::nullopt, 0, 0},
        {"cancel, remembered", CloseBehavior::ask, true, std::nullopt, 0, 0},
        {"fold", CloseBehavior::background, false, std::nullopt, 1, 0},
        {"fold, remembered", CloseBehavior::background, true, QStringLiteral("background"), 1, 0},
        {"quit", CloseBehavior::quit, false, std::nullopt, 0, 1},
        {"quit, remembered", CloseBehavior::quit, true, QStringLiteral("quit"), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        defaults.remove(defaultsKeys::kCloseBehavior);
        start();
        settings->windowShouldClose();
        // Asserted rather than expected, because calling an empty prompt below would throw.
        ASSERT_TRUE(host.prompt);
        // A second close while the first prompt is still pending must not open another one.
        settings->windowShouldClose();
        EXPECT_EQ(host.prompts, 1) << "a second close while the prompt is up does nothing";
        host.prompt(c.choice, c.remember);
        EXPECT_FALSE(settings->closePromptVisible());
        EXPECT_EQ(stored(defaultsKeys::kCloseBehavior), c.stored);
        EXPECT_EQ(host.folds, c.folds);
        EXPECT_EQ(host.terminations, c.terminations);
    }
    // "background" remembered: the next close folds without asking.
    host = RecordingHost();
    // After a remembered background, the second close reads the stored value and folds without
    // asking: one prompt, two folds in total.
    defaults.remove(defaultsKeys::kCloseBehavior);
    start();
    settings->windowShouldClose();
    host.prompt(CloseBehavior::background, true);
    settings->windowShouldClose();
    EXPECT_EQ(host.prompts, 1);
    EXPECT_EQ(host.folds, 2);
}

TEST_F(Settings, TheCloseButtonDoesNothingWhileSomethingElseRuns) {
    defaults.setString(defaultsKeys::kCloseBehavior, QStringLiteral("quit"));
    start();
    // The ignored flag wins over the stored "quit": neither a termination nor a prompt happens.
    host.ignored = true;  // a screenshot translation, an update, a dialog on the window
    settings->windowShouldClose();
    EXPECT_EQ(host.terminations, 0);
    EXPECT_EQ(host.prompts, 0);
}

// windowWillClose marks the main window as closing and forwards to the host exactly once.
TEST_F(Settings, TheWindowReallyClosingEndsTheApplicationWithIt) {
    start();
    settings->windowWillClose();
    EXPECT_TRUE(settings->closingMainWindow());
    EXPECT_EQ(host.windowCloses, 1);
}

// The result follows the login item's status after the attempt, not the request. A missing wanted
// value flips the current state, so notRegistered becomes on; requiresApproval leaves it off with
// a non-error hint; a register error leaves it off with an error status that contains the error's
// own message.
TEST_F(Settings, LaunchAtLoginFollowsTheLoginItemsRealState) {
    using Status = LoginItems::Status;
    const struct {
        const char* name;
        Status before;
        std::optional<bool> wanted;
        Status afterRegister;
        std::optional<Error> error;
        bool on;
        QString status;
        bool isError;
    } cases[] = {
        {"switched on", Status::notRegistered, true, Status::enabled, std::nullopt, true,
         QStringLiteral("已启用登录时启动"), false},
        {"toggled without a sender", Status::notRegistered, std::nullopt, Status::enabled,
         std::nullopt, true, QStringLiteral("已启用登录时启动"), false},
        {"waiting for approval", Status::notRegistered, true, Status::requiresApproval,
         std::nullopt, false, QStringLiteral("请在系统设置中允许墨舟登录时启动。"), false},
        {"switched off", Status::enabled, false, Status::enabled, std::nullopt, false,
         QStringLiteral("已关闭登录时启动"), false},
        {"the entry cannot be written", Status::notRegistered, true, Status::enabled,
         Error(QStringLiteral("test"), 1, QStringLiteral("磁盘已满")), false,
         QStringLiteral("无法更改开机启动：磁盘已满"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        // The fake is reassigned in place, so the controllers built by start still refer to the
        // same object.
        loginItems = test::FakeLoginItems();
        loginItems.current = c.before;
        loginItems.afterRegister = c.afterRegister;
        loginItems.registerError = c.error;
        // The stored flag is seeded to match the starting status, so the controller begins
        // consistent with the login item.
        defaults.setBool(defaultsKeys::kLaunchAtLogin, c.before == Status::enabled);
        start();
        int changes = 0;
        // At least one emission is expected, not exactly one, since the controller may signal more
        // than once per toggle.
        QObject::connect(settings.get(), &SettingsController::changed, [&] { ++changes; });
        settings->toggleLaunchAtLogin(c.wanted);
        EXPECT_EQ(settings->launchAtLogin(), c.on);
        // The stored flag must match the real outcome too, so a refused request is not kept as on.
        EXPECT_EQ(defaults.boolean(defaultsKeys::kLaunchAtLogin), c.on);
        EXPECT_EQ(host.lastStatus(), std::make_pair(c.status, c.isError));
        EXPECT_GE(changes, 1) << "the checkbox and the menu item show the real state";
    }
}

// The first run registers only when neither the applied flag nor a launch-at-login value is
// stored. Any stored launch value, even the unparseable "maybe", counts as a choice, and an
// applied flag counts whatever its value. In every case the applied flag is present afterwards.
TEST_F(Settings, TheFirstRunRegistersTheLoginItemOnceUnlessTheUserAlreadyChose) {
    using Status = LoginItems::Status;
    const struct {
        const char* name;
        std::optional<bool> applied;
        std::optional<QString> launchAtLogin;
        bool registerFails;
        int registrations;
        bool on;
    } cases[] = {
        {"fresh install", std::nullopt, std::nullopt, false, 1, true},
        {"fresh install, registration refused", std::nullopt, std::nullopt, true, 1, false},
        {"the user switched it off before", std::nullopt, QStringLiteral("false"), false, 0, false},
        {"an unreadable choice is still a choice", std::nullopt, QStringLiteral("maybe"), false, 0,
         false},
        {"already applied", true, std::nullopt, false, 0, false},
        {"applied, whatever the value", false, std::nullopt, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed at the start of each case because defaults persist across cases.
        defaults.remove(defaultsKeys::kLoginDefaultApplied);
        defaults.remove(defaultsKeys::kLaunchAtLogin);
        if (c.applied) defaults.setBool(defaultsKeys::kLoginDefaultApplied, *c.applied);
        if (c.launchAtLogin) defaults.setString(defaultsKeys::kLaunchAtLogin, *c.launchAtLogin);
        loginItems = test::FakeLoginItems();
        if (c.registerFails) {
            loginItems.registerError = Error(QStringLiteral("test"), 1, QStringLiteral("refused"));
        }
        start();
        settings->applyFirstRunLoginDefault();
        EXPECT_EQ(loginItems.registrations, c.registrations);
        EXPECT_TRUE(defaults.contains(defaultsKeys::kLoginDefaultApplied));
        EXPECT_EQ(settings->launchAtLogin(), c.on);
        EXPECT_EQ(defaults.boolean(defaultsKeys::kLaunchAtLogin), c.on);
        // The fake's current status must agree with what the controller reports.
        EXPECT_EQ(loginItems.current == Status::enabled, c.on);
        // The next launch leaves the login item alone.
        start();
        settings->applyFirstRunLoginDefault();
        EXPECT_EQ(loginItems.registrations, c.registrations);
    }
}

// Every setting gets a non-default value first. After the reset, the capitalization, close and
// shortcut keys are removed, auto fold is written back as true, and the pin, the applied flag and
// the handle keys are untouched. The shortcuts return to their defaults, launch at login is
// registered again, and the host hears the new values.
TEST_F(Settings, RestoreDefaultsResetsEverySettingButThePinAndTheHandle) {
    defaults.setString(defaultsKeys::kCapitalization, QStringLiteral("upperFirst"));
    defaults.setString(defaultsKeys::kCloseBehavior, QStringLiteral("quit"));
    defaults.setBool(defaultsKeys::kAutoFold, false);
    defaults.setString(defaultsKeys::kZovizadudShortcut, QStringLiteral("commandEnter"));
    defaults.setString(defaultsKeys::kNewlineShortcut, QStringLiteral("enter"));
    defaults.setString(defaultsKeys::kScreenshotShortcut, QStringLiteral("17:1179648"));
    defaults.setBool(defaultsKeys::kPinned, false);
    defaults.setBool(defaultsKeys::kLoginDefaultApplied, true);
    defaults.setString(defaultsKeys::kCollapseHandleFrame, QStringLiteral("{{0, 20}, {26, 64}}"));
    defaults.setString(defaultsKeys::kCollapseHandleEdge, QStringLiteral("left"));
    start();
    // Confirms the seeded value was read, otherwise the check after the reset would pass without
    // proving anything.
    ASSERT_EQ(settings->capitalization(), CapitalizationStyle::upperFirst);

    settings->resetSettings();

    EXPECT_EQ(settings->capitalization(), CapitalizationStyle::unchanged);
    EXPECT_TRUE(settings->autoFold());
    EXPECT_EQ(defaults.boolean(defaultsKeys::kAutoFold), true);
    for (const QString& key : {defaultsKeys::kCapitalization, defaultsKeys::kCloseBehavior,
                               defaultsKeys::kZovizadudShortcut, defaultsKeys::kNewlineShortcut,
                               defaultsKeys::kScreenshotShortcut}) {
        EXPECT_FALSE(defaults.contains(key)) << key.toStdString();
    }
    EXPECT_EQ(defaults.boolean(defaultsKeys::kPinned), false);
    EXPECT_TRUE(defaults.contains(defaultsKeys::kLoginDefaultApplied));
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleEdge), QStringLiteral("left"));
    EXPECT_EQ(shortcuts->zovizadudShortcut(), EditorShortcut::enter);
    EXPECT_EQ(shortcuts->newlineShortcut(), EditorShortcut::commandEnter);
    EXPECT_EQ(shortcuts->screenshotShortcut(), EditorShortcut::defaultScreenshot);
    // The fake reports a single registered combination after the reset, the default one.
    EXPECT_EQ(hotKeys.registered(),
              (std::vector<test::FakeHotKeyService::Combination>{{17, 4096}}));
    // The reset itself registers the login item, since launch at login defaults to on.
    EXPECT_EQ(loginItems.registrations, 1) << "launch at login is on by default";
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_EQ(defaults.boolean(defaultsKeys::kLaunchAtLogin), true);
    EXPECT_EQ(host.capitalizations.back(), CapitalizationStyle::unchanged)
        << "the translation on screen is shown as the service returned it";
    EXPECT_EQ(host.autoFolds.back(), true);
    // Exactly one status line, and it is not an error, when everything could be restored.
    EXPECT_EQ(host.statuses,
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("已恢复默认设置"), false}}));
}

// Both the login item and the default hot key fail here. The success line comes first, then the
// login error, then the hot key error, so the last line shown is an error.
TEST_F(Settings, RestoreDefaultsReportsWhatCouldNotBeRestoredLast) {
    loginItems.registerError = Error(QStringLiteral("test"), 1, QStringLiteral("只读"));
    hotKeys.taken.push_back({17, 4096});  // Super+T held by another application
    start();
    // Statuses from start are dropped so that only the reset's lines are compared.
    host.statuses.clear();
    settings->resetSettings();
    EXPECT_EQ(host.statuses, (std::vector<std::pair<QString, bool>>{
                                 {QStringLiteral("已恢复默认设置"), false},
                                 {QStringLiteral("设置已恢复，但无法开启登录时启动：只读"), true},
                                 {QStringLiteral("默认截图快捷键不可用，请重新设置。"), true},
                             }));
    // Off because the registration failed, even though on is the default.
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(shortcuts->screenshotShortcut(), EditorShortcut::defaultScreenshot)
        << "the value is the default anyway";
}

// Without a client nothing starts and the status stays empty. With one, cacheClearing stays true
// until the completion runs, and the outcome then picks the status text.
TEST_F(Settings, ClearingTheCacheShowsItsOutcomeInThePanel) {
    start();
    host.hasClient = false;
    settings->clearTranslationCache();
    EXPECT_FALSE(settings->cacheClearing());
    EXPECT_TRUE(settings->translationCacheStatus().isEmpty());

    host.hasClient = true;
    settings->clearTranslationCache();
    EXPECT_TRUE(settings->cacheClearing()) << "the button waits";
    host.pendingClear(Result<void>());
    EXPECT_FALSE(settings->cacheClearing());
    EXPECT_EQ(settings->translationCacheStatus(), QStringLiteral("本地译文已清除。"));

    // An error completion shows a generic retry message; the error's own text ("busy") does not
    // appear.
    settings->clearTranslationCache();
    host.pendingClear(Error(QStringLiteral("test"), 1, QStringLiteral("busy")));
    EXPECT_EQ(settings->translationCacheStatus(), QStringLiteral("无法清除本地译文，请稍后重试。"));
}

// setCapitalization takes the stored name and matches it case-sensitively, so "UpperFirst" is
// ignored: no status and nothing stored. The panel index path stores the same names but shows no
// status. The host hears both changes in order.
TEST_F(Settings, CapitalisationFromTheMenuAndThePanelAgree) {
    start();
    settings->setCapitalization(QStringLiteral("UpperFirst"));
    EXPECT_TRUE(host.statuses.empty()) << "an unknown item does nothing";
    EXPECT_FALSE(defaults.contains(defaultsKeys::kCapitalization));

    settings->setCapitalization(QStringLiteral("upperFirst"));
    EXPECT_EQ(settings->capitalization(), CapitalizationStyle::upperFirst);
    EXPECT_EQ(stored(defaultsKeys::kCapitalization), QStringLiteral("upperFirst"));
    EXPECT_EQ(host.lastStatus(), std::make_pair(QStringLiteral("已设置：首字母大写"), false));

    host.statuses.clear();
    // Index 2 is lowerFirst in the panel's popup order: unchanged, upperFirst, lowerFirst.
    settings->panelCapitalizationChanged(2);
    EXPECT_EQ(settings->capitalization(), CapitalizationStyle::lowerFirst);
    EXPECT_EQ(stored(defaultsKeys::kCapitalization), QStringLiteral("lowerFirst"));
    EXPECT_TRUE(host.statuses.empty()) << "the panel shows no status";
    EXPECT_EQ(host.capitalizations,
              (std::vector{CapitalizationStyle::upperFirst, CapitalizationStyle::lowerFirst}));
}

// Both settings are written at once and are not waiting for the panel to close. Popup index 1
// stores "background" and index 2 stores "quit".
TEST_F(Settings, AutoFoldAndCloseBehaviourAreStoredAtOnce) {
    start();
    settings->toggleAutoFold(false);
    EXPECT_EQ(defaults.boolean(defaultsKeys::kAutoFold), false);
    EXPECT_EQ(host.autoFolds, std::vector{false});
    settings->panelCloseBehaviorChanged(1);
    EXPECT_EQ(stored(defaultsKeys::kCloseBehavior), QStringLiteral("background"));
    EXPECT_EQ(settings->closeBehavior(), CloseBehavior::background);
    settings->panelCloseBehaviorChanged(2);
    EXPECT_EQ(stored(defaultsKeys::kCloseBehavior), QStringLiteral("quit"));
}

}  // namespace
}  // namespace pilo
