/*
 * Implements the application controller. The constructor creates the subsystem controllers and
 * hands them hooks that call back into this object, and finishApplicationLaunch brings up the
 * menu, window, service client, updater and account in a fixed order. The fields of AppEnvironment
 * decide whether the real bundle, folders, keyring account and alert dialogs are used or ones
 * passed in by tests. applicationWillTerminate and the destructor stop in-flight screenshot,
 * gateway and account work before the objects it talks to are destroyed. The remaining methods
 * forward host calls from the account, folding and settings subsystems to their controllers.
 */
#include "app/app_delegate.h"

#include "account/account_access_token_provider.h"
#include "account/native_phone_account.h"
#include "account/widget_account_dialogs.h"
#include "app/colors.h"
#include "app/editor.h"
#include "app/light_appearance.h"
#include "app/run_mode.h"
#include "app/screenshot_host.h"
#include "app/translation_texts.h"
#include "app/translation_window.h"
#include "folding/auto_collapse_controller.h"
#include "folding/fold_transition_panel.h"
#include "folding/folded_panel.h"
#include "folding/widget_folding_window.h"
#include "platform/dispatch.h"
#include "platform/error.h"
#include "platform/literal_text.h"
#include "platform/platform_services.h"
#include "platform/support_folder.h"
#include "preferences/preferences_texts.h"
#include "preferences/settings_panel.h"
#include "preferences/user_defaults.h"
#include "screenshot/screenshot_flow.h"
#include "screenshot/screenshot_selection_panels.h"
#include "screenshot/screenshot_translation_overlay.h"
#include "suite/suite_magnet.h"
#include "update/update_indicator.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenuBar>
#include <QToolButton>

namespace pilo {

namespace {

// An explicit bundle path wins; otherwise the running executable's bundle is used.
Bundle bundleFor(const AppEnvironment& environment) {
    return environment.bundlePath ? Bundle(*environment.bundlePath) : Bundle::main();
}

// Each location takes its override or a default. desktopEntries follows the home override, so home
// "/tmp/h" gives "/tmp/h/.local/share/applications"; without an override it is
// userDataFolderPath() plus "/applications".
InstanceLocations instanceLocations(const AppEnvironment& environment, const Bundle& bundle) {
    return {
        .bundlePath = bundle.path(),
        .supportFolder = environment.supportFolder.value_or(supportFolderPath()),
        .home = environment.home.value_or(QDir::homePath()),
        .systemApplications = environment.systemApplications.value_or("/Applications"),
        .desktopEntries = environment.home
                              ? *environment.home + QStringLiteral("/.local/share/applications")
                              : userDataFolderPath() + QStringLiteral("/applications"),
    };
}

// Translating waits while the account changes (a password change or logout in flight).
const QString kAccountChangingBlocker = QStringLiteral("accountChanging");

AccountLook accountLook(const Bundle& bundle) {
    AccountLook look;
    // When the bundle has no AppIcon.png, appIcon keeps its default value.
    if (const auto icon = bundle.resourcePath(QStringLiteral("AppIcon"), QStringLiteral("png"))) {
        look.appIcon = QIcon(*icon);
    }
    look.ink = colors::ink();
    look.green = colors::green();
    look.background = colors::windowBackground();
    look.secondaryLabel = colors::secondaryLabel();
    look.separator = colors::cardBorder();
    look.systemRed = colors::systemRed();
    return look;
}

}  // namespace

AppDelegate::AppDelegate(QStringList arguments, UserDefaults& defaults, PlatformServices& platform,
                         AppEnvironment environment, QObject* parent)
    : QObject(parent),
      arguments_(std::move(arguments)),
      defaults_(defaults),
      platform_(platform),
      environment_(std::move(environment)),
      bundle_(bundleFor(environment_)) {
    // The targets are lambdas, so window_, settingsPanel_ and suiteMagnet_ are read only when
    // pinning acts and may still be null then. panelsOnTop dereferences account_ unchecked, so it
    // must not run before account_ is set further down.
    pinning_ = std::make_unique<WindowPinning>(defaults_, bundle_,
                                               WindowPinning::Targets{
                                                   .window = [this] { return window_.data(); },
                                                   .panelsOnTop =
                                                       [this](bool onTop) {
                                                           account_->setPanelStaysOnTop(onTop);
                                                           if (settingsPanel_)
                                                               settingsPanel_->setStaysOnTop(onTop);
                                                       },
                                                   .activateInSuite =
                                                       [this] {
                                                           if (suiteMagnet_)
                                                               suiteMagnet_->activate();
                                                       },
                                               });
    instance_ = std::make_unique<InstanceController>(
        platform_, instanceLocations(environment_, bundle_), arguments_, *this);
    shortcuts_ = std::make_unique<ShortcutsController>(defaults_, platform_.hotKeys, *this);
    settings_ =
        std::make_unique<SettingsController>(defaults_, platform_.loginItems, *shortcuts_, *this);
    updateIndicator_ = std::make_unique<UpdateIndicator>(platform_.desktop);
    // The gateway is reached through a lambda because gateway_ is created only in
    // startServiceClient; until then it yields null.
    windowController_ = std::make_unique<TranslationWindowController>(
        flow_, *shortcuts_,
        TranslationWindowController::Hooks{
            .gateway = [this] { return gateway_.get(); },
            .translationStarted =
                [this] {
                    if (quick_) quick_->windowTranslationStarted();
                    if (autoCollapse_) autoCollapse_->resetIdle();
                },
            .translationFinished =
                [this] {
                    if (autoCollapse_) autoCollapse_->resetIdle();
                },
        });
    // The stored capitalization is applied to the flow before any translation can run.
    flow_.setCapitalization(settings_->capitalization());
    // The account is held shared because the gateway's token provider also keeps it.
    phoneAccount_ = environment_.account
                        ? environment_.account
                        : std::make_shared<NativePhoneAccount>(bundle_, platform_.keychain);
    const AccountLook look = accountLook(bundle_);
    auto dialogs = environment_.accountDialogs ? environment_.accountDialogs
                                               : std::make_shared<WidgetAccountDialogs>(look);
    // The dialogs and the controller share one look, so alerts and the account panel use the same
    // icon and colours.
    account_ = std::make_unique<AccountController>(phoneAccount_, std::move(dialogs), *this, look,
                                                   bundle_);
    screenshotHost_ = std::make_unique<AppScreenshotHost>(*this);
    // The factories keep a reference to platform_.screens, so the PlatformServices passed in must
    // outlive screenshot_.
    const Screens& screens = platform_.screens;
    screenshot_ = std::make_unique<ScreenshotFlow>(
        platform_, *screenshotHost_,
        [&screens](std::vector<ScreenshotDisplay> displays, std::vector<Rect> windowFrames) {
            return makeScreenshotSelectionSession(screens, std::move(displays),
                                                  std::move(windowFrames));
        },
        [&screens](const Rect& selection, const std::vector<ScreenshotDisplay>& displays,
                   std::optional<QImage> original) -> std::unique_ptr<ScreenshotOverlayView> {
            return std::make_unique<ScreenshotTranslationOverlay>(screens, selection, displays,
                                                                  std::move(original));
        });
}

AppDelegate::~AppDelegate() {
    // A run in flight still talks to the windows and the service client.
    screenshot_.reset();
    if (gateway_) gateway_->stop();
    // Folding watches the window: it goes first.
    autoCollapse_.reset();
    foldingWindow_.reset();
    // Account calls in flight end at once; the controller waits for them to return.
    phoneAccount_->stop();
    account_.reset();
    delete settingsPanel_;
    delete window_;
    // Already gone with the window when the window was given it.
    delete menuBar_;
}

void AppDelegate::finishApplicationLaunch() {
    // When installation or instance preparation returns false, the app quits before any menu or
    // window is built.
    if (!prepareInstallationAndInstance()) {
        QCoreApplication::quit();
        return;
    }
    forceLightAppearance();
    settings_->applyFirstRunLoginDefault();
    // The menu is built before the window, and the window before everything that touches window_.
    // The account loads after the service client exists, so accountDidChange can reach the
    // gateway.
    buildMenu();
    buildWindow();
    replayDuplicateActivation();
    registerScreenshotHotKey();
    startServiceClient();
    startUpdater();
    account_->loadAccount();
    replayScreenshotRequest();
    runSmokeText();
}

void AppDelegate::startServiceClient() {
    try {
        // Gateway construction signals failure with Error. gateway_ is then left null, which
        // hasServiceClient reports, and the failure stays on the status line.
        gateway_ = std::make_unique<Gateway>(
            bundle_, environment_.supportFolder, environment_.transport, environment_.session,
            std::make_shared<AccountAccessTokenProvider>(phoneAccount_));
    } catch (const Error&) {
        gateway_.reset();
        setStatus(translation_texts::kServiceClientFailed, true);
        return;
    }
    setStatus(translation_texts::kConnecting, false);
    gateway_->connect(dispatch::bound(this, [this](Result<void> outcome) {
        // While a translation runs it owns the status line, so the connect outcome is dropped.
        if (busy()) return;
        if (outcome.ok()) {
            // The hot-key failure reported just before would be gone within milliseconds behind
            // "正在连接…" and the hint: once connected, it takes the hint's place. A connection
            // failure still takes precedence.
            if (shortcuts_->screenshotHotKeyUnavailable()) {
                setStatus(preferences_texts::hotKeyUnavailable(), true);
            } else {
                setStatus(translation_texts::kHint, false);
            }
        } else {
            setStatus(outcome.error().localizedDescription(), true);
        }
    }));
}

void AppDelegate::runSmokeText() {
    // Runs only when a smoke text was given on the command line and the window exists.
    const auto text = smokeTextArgument(arguments_);
    if (!text || !window_) return;
    window_->input->setPlainText(*text);  // fires textDidChange like typing
    // The handle dies with the controller, so the call never outlives it.
    smokeCall_ = platform_.clock.schedule(smokeDelay, [this] { performTranslation(); });
}

TranslationWindow* AppDelegate::window() const {
    return window_;
}

bool AppDelegate::hasWindow() const {
    return !window_.isNull();
}

void AppDelegate::applyReopenRule() {
    if (!window_) return;
    unhideApplication();
    // A folded window is expanded instead of shown. During a fold transition nothing is done, so
    // the animation is not interrupted.
    if (autoCollapse_ && autoCollapse_->isFolded()) {
        expandWindow();
        return;
    }
    if (autoCollapse_ && autoCollapse_->isTransitioning()) return;
    // showNormal restores a minimized window before it is raised and the editor focused.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->input->setFocus();
}

void AppDelegate::beginScreenshotTranslation() {
    screenshot_->beginScreenshotTranslation();
}

void AppDelegate::cancelScreenshot() {
    screenshot_->cancelScreenshot();
}

void AppDelegate::applicationWillTerminate() {
    // First: closing waits for a staging run to stop, and what the updater still finishes meets
    // every other subsystem as it was.
    if (updater_) updater_->close();
    cancelScreenshot();
    // The handle stops counting for the siblings at once.
    if (suiteMagnet_) suiteMagnet_->close();
    // The size is saved before folding is stopped.
    saveWindowSize();
    if (autoCollapse_) {
        autoCollapse_->stopPolling();
        autoCollapse_->cancelFoldAnimation();
    }
    // The network clients stop last, so calls still in flight end as timed out rather than
    // finishing against windows that are gone.
    if (gateway_) gateway_->stop();
    phoneAccount_->stop();
}

void AppDelegate::endStatus(const QString& text) {
    // Resets to the hint only while the status still shows this text, so a newer message or a
    // running translation's status is left alone.
    if (!busy() && statusText() == text) setStatus(translation_texts::kHint, false);
}

bool AppDelegate::isOperationRunning() const {
    // Any blocker counts, including the account-changing one added below.
    return flow_.busy() || !flow_.blockers().isEmpty();
}

void AppDelegate::accountChangingDidChange(bool changing) {
    // Adding the same blocker name again and removing it again pair up one change each way.
    // updateButtons then re-renders so the buttons reflect the blocker.
    if (changing) {
        flow_.blockers().add(kAccountChangingBlocker);
    } else {
        flow_.blockers().remove(kAccountChangingBlocker);
    }
    updateButtons();
}

void AppDelegate::accountDidChange() {
    // Forwarded only once a service client exists.
    if (gateway_) gateway_->accountDidChange();
}

void AppDelegate::setAccountButtonToolTip(const QString& text) {
    if (window_) window_->accountButton->setToolTip(literalText(text));
}

QWidget* AppDelegate::dialogParent() {
    // May be null when the window is gone, since window_ is a QPointer.
    return window_;
}

void AppDelegate::orderOutSettingsPanel() {
    // Hides the panel without destroying it; nothing happens if it was never built.
    if (settingsPanel_) settingsPanel_->hide();
}

}  // namespace pilo
