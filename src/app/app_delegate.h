#pragma once

#include "platform/bundle.h"
#include "translation/capitalization_style.h"
#include "translation/gateway.h"
#include "translation/translation_direction.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenuBar;

namespace pilo {

class TranslationWindow;
class UserDefaults;

// Where the controller finds its bundle and support folder, and how it reaches the service;
// tests replace them.
struct AppEnvironment {
    std::optional<QString> bundlePath;     // none: the bundle of the running executable
    std::optional<QString> supportFolder;  // none: the gateway's default
    Gateway::Transport transport;          // empty: real HTTPS
    Gateway::SessionConfiguration session;
};

// The application controller: owns every window, panel, timer and service object, and brings
// them up in launch order. Its members are defined in the folder of the subsystem they belong
// to (app/, install/, preferences/, ...).
class AppDelegate : public QObject {
    Q_OBJECT
  public:
    AppDelegate(QStringList arguments, UserDefaults& defaults, AppEnvironment environment = {},
                QObject* parent = nullptr);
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
    bool hasWindow() const;
    // Reopen rule: unfold, or bring the window forward with the editor focused.
    void applyReopenRule();

    // Editing and translating.
    void textDidChange();
    void performTranslation();
    void finish(const Result<QString>& result, int revision);
    void copyResult();
    bool handleEditorKey(QKeyEvent* event);
    void updateButtons();
    void updateDirectionLabels(TranslationDirection direction);
    void setStatus(const QString& text, bool error);
    QString applyCapitalization(const QString& text) const;
    static QString capitalizationLabel(CapitalizationStyle style);
    void openWebsite();

    // Pinning.
    void togglePin();
    void applyPin();
    void applyWindowLevel();

    // The service client and its first connect (launch steps 12 and 13).
    void startServiceClient();

    // Screenshot translation (not built yet: does nothing).
    void beginScreenshotTranslation();

    bool busy() const { return busy_; }
    int revision() const { return revision_; }
    const QString& rawOutput() const { return rawOutput_; }
    bool pinned() const { return pinned_; }
    bool autoFold() const { return autoFold_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    CapitalizationStyle capitalization() const { return capitalization_; }
    void setCapitalization(CapitalizationStyle style) { capitalization_ = style; }
    Gateway* gateway() const { return gateway_.get(); }
    const QString& statusText() const { return statusText_; }
    bool statusIsError() const { return statusIsError_; }

    // Delay of the smoke translation after launch.
    std::chrono::milliseconds smokeDelay{1000};

    // --- Single instance and installation (defined in install/) ---
    // Launch steps 1-6: installation placement, the instance lock, older copies, then the
    // observer of later launches. False: the process must quit now (alerts already shown).
    bool prepareInstallationAndInstance();
    // A later launch by this user asked this copy to come forward; remembered until the
    // window exists.
    void activateFromDuplicate();
    // Runs a remembered activation once the window exists.
    void replayDuplicateActivation();
    // Held for the whole life of the process; ending it releases the lock. (The elaborated
    // type declares pilo::AppInstanceLock.)
    std::shared_ptr<class AppInstanceLock> instanceLock;
    bool pendingDuplicateActivation = false;
    // --- end single instance ---

    // --- Shortcuts (defined in preferences/) ---
    // Reads the three shortcuts from the defaults; call at construction (first use reads them
    // too). The elaborated types below declare pilo::EditorShortcut and its companions.
    void loadShortcuts();
    // Launch step 11: the global screenshot hot key; an error status when it is unavailable.
    void registerScreenshotHotKey();
    // The system's hot keys, created on first use; tests hand in a fake before launch.
    class HotKeyService& hotKeyService();
    void setHotKeyService(std::unique_ptr<HotKeyService> service);

    const class EditorShortcut& zovizadudShortcut() const;
    const EditorShortcut& newlineShortcut() const;
    const EditorShortcut& screenshotShortcut() const;
    class ScreenshotHotKey* screenshotHotKey() const;

    // A recorded key press as a shortcut; none when it cannot be one (the reason is reported).
    std::optional<EditorShortcut> shortcut(const struct KeyPress& press);
    void setZovizadudShortcutValue(const EditorShortcut& value);
    void setNewlineShortcutValue(const EditorShortcut& value);
    // The record callback of the screenshot recorder field.
    void recordScreenshotShortcut(const KeyPress& press);
    // Settings-menu actions, given the chosen item's stored text.
    void setZovizadudShortcut(const QString& rawValue);
    void setNewlineShortcut(const QString& rawValue);
    void reportShortcutError(const QString& message);
    // The shortcut part of restoring the defaults; false when the hot key could not take ⌃T.
    bool restoreDefaultShortcuts();

    // The settings panel's recorder fields (null when absent), wired to the setters above.
    void setShortcutRecorderFields(class ShortcutRecorderField* zovizadud,
                                   ShortcutRecorderField* newline,
                                   ShortcutRecorderField* screenshot);
    // Shows the labels of the shortcuts in force on the recorder fields.
    void syncShortcutRecorderFields();
    // Whether the settings panel's first responder is a recorder field (a shortcut is being
    // recorded).
    bool isRecordingShortcut() const;

  private:
    struct ShortcutState;
    struct ShortcutStateDeleter {
        void operator()(ShortcutState* state) const;
    };
    ShortcutState& shortcutState() const;
    // After an editor shortcut setter: the error alert, or the refreshed labels and status.
    void showEditorShortcutChange(bool refused, const QString& message);
    mutable std::unique_ptr<ShortcutState, ShortcutStateDeleter> shortcuts_;

  public:
    // --- end shortcuts ---

  private:
    void runSmokeText();
    void refreshShortcutTooltips();

    QStringList arguments_;
    UserDefaults& defaults_;
    AppEnvironment environment_;
    Bundle bundle_;

    QPointer<TranslationWindow> window_;
    QPointer<QMenuBar> menuBar_;

    bool busy_ = false;
    int revision_ = 0;
    int translationRequestID_ = 0;
    QString rawOutput_;
    bool pinned_ = true;
    // Read at start; folding and the login item act on them.
    bool autoFold_ = true;
    bool launchAtLogin_ = false;
    CapitalizationStyle capitalization_ = CapitalizationStyle::unchanged;
    bool suiteFrontmost_ = false;
    // Set by the subsystems that block translating while they work.
    bool screenshotInProgress_ = false;
    bool updateInstalling_ = false;
    bool accountChanging_ = false;
    bool closingMainWindow_ = false;

    QString statusText_;
    bool statusIsError_ = false;
    std::unique_ptr<Gateway> gateway_;
};

}  // namespace pilo
