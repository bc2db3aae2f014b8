#pragma once

#include "account/account_controller.h"
#include "app/translation_flow.h"
#include "app/translation_window_controller.h"
#include "app/window_pinning.h"
#include "folding/folding_host.h"
#include "folding/quick_translation.h"
#include "install/instance_controller.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "preferences/settings_controller.h"
#include "preferences/shortcuts_controller.h"
#include "translation/capitalization_style.h"
#include "translation/gateway.h"
#include "update/native_updater.h"
#include "update/update_indicator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class QMenuBar;

namespace pilo {

class AccountDialogs;
class AppScreenshotHost;
class PhoneAccountClient;
class ScreenshotFlow;
class AutoCollapseController;
class FoldTransitionPanel;
class FoldedPanel;
class SuiteMagnet;
class SettingsMenu;
class SettingsPanel;
class TranslationWindow;
class UserDefaults;
class WidgetFoldingWindow;
struct PlatformServices;

// Where the controller finds its bundle, folders and service; tests replace them.
struct AppEnvironment {
    std::optional<QString> bundlePath;          // none: the bundle of the running executable
    std::optional<QString> supportFolder;       // none: the gateway's default
    std::optional<QString> home;                // none: the user's home folder
    std::optional<QString> systemApplications;  // none: "/Applications"
    Gateway::Transport transport;               // empty: real HTTPS
    Gateway::SessionConfiguration session;
    std::shared_ptr<PhoneAccountClient> account;     // none: the phone account in the keyring
    std::shared_ptr<AccountDialogs> accountDialogs;  // none: the modal alerts
    std::optional<QString> suiteDirectory;           // none: the suite's shared dock directory
};

// The application controller: owns every window, controller and service object, and brings
// them up in launch order. Each subsystem's state and rules live in its own controller; the
// operations other subsystems call stay here as forwards.
class AppDelegate : public QObject,
                    public ShortcutsHost,
                    public SettingsHost,
                    public InstanceHost,
                    public AccountHost,
                    public FoldingHost,
                    public QuickTranslationHost,
                    public UpdaterHost {
    Q_OBJECT
  public:
    AppDelegate(QStringList arguments, UserDefaults& defaults, PlatformServices& platform,
                AppEnvironment environment = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, one turn of the event loop after start.
    void finishApplicationLaunch();
    void applicationWillTerminate();

    const Bundle& bundle() const { return bundle_; }
    UserDefaults& defaults() const { return defaults_; }

    // Window and menu.
    void buildWindow();
    void buildMenu();
    TranslationWindow* window() const;
    bool hasWindow() const override;
    // Reopen rule: unfold, or bring the window forward with the editor focused.
    void applyReopenRule() override;

    // Editing and translating (the window's presenter does them).
    void textDidChange() { windowController_->textDidChange(); }
    void performTranslation() { windowController_->performTranslation(); }
    void copyResult() { windowController_->copyResult(); }
    bool handleEditorKey(QKeyEvent* event) { return windowController_->handleEditorKey(event); }
    void updateButtons() { windowController_->render(); }
    void setStatus(const QString& text, bool error) override {
        windowController_->setStatus(text, error);
    }

    // Updates (forwards to the updater; its rules live there).
    void setUpdateState(UpdateState state, const std::optional<QString>& version) override;
    bool operationRunning() override;
    void saveUpdateSession() override;
    void removeUpdateSession() override;
    void showUpdateAlert(const QString& message, const QString& informativeText) override;
    // The updater's statuses: the status line, and the settings panel while it is open, since
    // "检查更新" is pressed there.
    void setUpdateStatus(const QString& text, bool error);
    void restoreUpdateSession();
    void checkForUpdates(bool manual);
    void installDownloadedUpdate();
    QString updateSessionPath() const;
    UpdateState updateState() const { return updateState_; }
    bool hasAvailableUpdate() const { return updateIndicator_->available(); }
    NativeUpdater* updater() const { return updater_.get(); }
    void openWebsite();

    // Pinning (its rules live in WindowPinning).
    void togglePin() { pinning_->toggle(); }
    void applyPin() { pinning_->apply(); }
    void applyWindowLevel() { pinning_->applyWindowLevel(); }
    int windowLevel() const { return pinning_->windowLevel(); }
    bool suiteFrontmost() const { return pinning_->suiteFrontmost(); }

    // Folding into the handle and the quick panel.
    void buildFoldedPanel();
    void collapseWindow(bool force, bool allowBusy);
    void manuallyCollapse();
    void expandWindow();
    void moveFoldedHandle(const Rect& frame, bool finished);
    void screensDidChange();
    void hideApplication();
    void mainWindowWillClose() override;
    void unhideApplication();
    void claimSuiteFront() override { pinning_->claimSuiteFront(); }
    AutoCollapseController* autoCollapse() const { return autoCollapse_.get(); }
    QuickTranslationController* quickTranslation() const { return quick_.get(); }
    FoldedPanel* foldedPanel() const { return foldedPanel_.get(); }
    SuiteMagnet* suiteMagnet() const { return suiteMagnet_.get(); }
    FoldTransitionPanel* transitionPanel() const { return transitionPanel_.get(); }

    // The service client and its first connect.
    void startServiceClient();
    void startUpdater();

    // Screenshot translation.
    void beginScreenshotTranslation() override;
    // Ends a screenshot run, if one is under way, as cancelled.
    void cancelScreenshot() override;
    ScreenshotFlow& screenshot() { return *screenshot_; }
    void shortcutsDidChange() override;

    // The account, as its flows see the application.
    void endStatus(const QString& text) override;
    bool isOperationRunning() const override;
    void accountChangingDidChange(bool changing) override;
    void accountDidChange() override;
    void setAccountButtonToolTip(const QString& text) override;
    QWidget* dialogParent() override;
    void orderOutSettingsPanel() override;

    TranslationFlow& translation() { return flow_; }
    const TranslationFlow& translation() const { return flow_; }
    ShortcutsController& shortcuts() { return *shortcuts_; }
    AccountController& account() { return *account_; }
    InstanceController& instance() { return *instance_; }

    bool busy() const override { return flow_.busy(); }
    int revision() const { return flow_.revision(); }
    const QString& rawOutput() const { return flow_.rawOutput(); }
    QString statusText() const { return flow_.view().status; }
    bool statusIsError() const { return flow_.view().statusIsError; }
    bool pinned() const { return pinning_->pinned(); }
    bool autoFold() const override { return settings_->autoFold(); }
    bool launchAtLogin() const { return settings_->launchAtLogin(); }
    CapitalizationStyle capitalization() const override { return flow_.capitalization(); }
    SettingsController& settings() { return *settings_; }
    // The settings menu of the settings button, and the settings panel (built on first use).
    void makeSettingsMenu();
    void showSettings();
    SettingsMenu* settingsMenu() const;
    SettingsPanel* settingsPanel() const;
    // The capitalisation menu items.
    void setCapitalization(CapitalizationStyle style) {
        settings_->setCapitalization(rawValue(style));
    }

    // Settings, as the settings controller sees the application.
    void capitalizationDidChange(CapitalizationStyle style) override;
    void autoFoldDidChange(bool on) override;
    bool clearTranslationCache(std::function<void(Result<void>)> completion) override;
    bool closeIgnored() const override;
    void showClosePrompt(std::function<void(CloseBehavior, bool)> completion) override;
    void terminate() override;
    void foldToBackground() override;
    // The translation window's close button and its real closing.
    void windowShouldClose() { settings_->windowShouldClose(); }
    void windowWillClose() { settings_->windowWillClose(); }
    bool closingMainWindow() const { return settings_->closingMainWindow(); }
    Gateway* gateway() const { return gateway_.get(); }

    // Delay of the smoke translation after launch.
    std::chrono::milliseconds smokeDelay{1000};

    // Forwards to the subsystem controllers.
    bool prepareInstallationAndInstance() { return instance_->prepareInstallationAndInstance(); }
    void activateFromDuplicate() { instance_->activateFromDuplicate(); }
    void replayDuplicateActivation() { instance_->replayDuplicateActivation(); }
    void replayScreenshotRequest() { instance_->replayScreenshotRequest(); }
    bool registerScreenshotHotKey() { return shortcuts_->registerScreenshotHotKey(); }
    const EditorShortcut& zovizadudShortcut() const { return shortcuts_->zovizadudShortcut(); }
    const EditorShortcut& newlineShortcut() const { return shortcuts_->newlineShortcut(); }
    const EditorShortcut& screenshotShortcut() const { return shortcuts_->screenshotShortcut(); }
    bool isRecordingShortcut() const { return shortcuts_->isRecordingShortcut(); }
    void openMyAccount() { account_->openMyAccount(); }
    bool accountChanging() const { return account_->accountChanging(); }
    bool accountPanelVisible() const override { return account_->isPanelVisible(); }

    // What folding and the quick panel ask.
    bool updateInstalling() const override;
    bool screenshotInProgress() const override;
    bool closePromptVisible() const override { return settings_->closePromptVisible(); }
    bool settingsPanelVisible() const override;
    bool hasServiceClient() const override { return gateway_ != nullptr; }
    int beginQuickRequest() override;
    bool finishQuickRequest(int requestID) override;
    void translate(const QString& text, TranslationDirection direction,
                   std::function<void(Result<QString>)> completion) override;

  private:
    // The parts of the menu and the window, in the order they are built.
    void buildAppMenu(QMenu* app);
    void buildEditMenu(QMenu* edit);
    void buildWindowMenu(QMenu* windowMenu);
    void sizeWindow(TranslationWindow& window);
    void connectWindowButtons(TranslationWindow& window);
    void setWindowButtonIcons(TranslationWindow& window);
    void runSmokeText();
    // Only the size survives a restart.
    void saveWindowSize();
    void refreshShortcutTooltips();

    QStringList arguments_;
    UserDefaults& defaults_;
    PlatformServices& platform_;
    AppEnvironment environment_;
    Bundle bundle_;

    TranslationFlow flow_;
    std::unique_ptr<InstanceController> instance_;
    std::unique_ptr<ShortcutsController> shortcuts_;
    std::unique_ptr<SettingsController> settings_;
    QPointer<SettingsMenu> settingsMenu_;
    QPointer<SettingsPanel> settingsPanel_;
    std::shared_ptr<PhoneAccountClient> phoneAccount_;
    std::unique_ptr<AccountController> account_;
    std::unique_ptr<AppScreenshotHost> screenshotHost_;
    std::unique_ptr<ScreenshotFlow> screenshot_;

    QPointer<TranslationWindow> window_;
    std::unique_ptr<TranslationWindowController> windowController_;
    std::unique_ptr<WindowPinning> pinning_;
    QPointer<QMenuBar> menuBar_;

    std::unique_ptr<UpdaterHost> updaterHost_;
    std::unique_ptr<NativeUpdater> updater_;
    UpdateState updateState_ = UpdateState::idle;
    std::unique_ptr<UpdateIndicator> updateIndicator_;

    std::unique_ptr<Gateway> gateway_;
    ScheduledCall smokeCall_;

    std::unique_ptr<FoldedPanel> foldedPanel_;
    std::unique_ptr<FoldTransitionPanel> transitionPanel_;
    std::unique_ptr<WidgetFoldingWindow> foldingWindow_;
    std::unique_ptr<QuickTranslationController> quick_;
    std::unique_ptr<AutoCollapseController> autoCollapse_;
    // After the folding controller, so that it goes first: its snapshot asks folding.
    std::unique_ptr<SuiteMagnet> suiteMagnet_;
    // Whether unhiding shows the window again.
    bool windowShownBeforeHide_ = false;
};

}  // namespace pilo
