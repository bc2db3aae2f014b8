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
    CapitalizationStyle capitalization() const { return capitalization_; }
    void setCapitalization(CapitalizationStyle style) { capitalization_ = style; }
    Gateway* gateway() const { return gateway_.get(); }
    const QString& statusText() const { return statusText_; }
    bool statusIsError() const { return statusIsError_; }

    // Delay of the smoke translation after launch.
    std::chrono::milliseconds smokeDelay{1000};

    // --- Single instance and installation (defined in install/) ---
    // --- end single instance ---

    // --- Shortcuts (defined in preferences/) ---
    // --- end shortcuts ---

  private:
    void runSmokeText();
    void refreshShortcutTooltips();

    QStringList arguments_;
    UserDefaults& defaults_;
    AppEnvironment environment_;
    Bundle bundle_;

    QPointer<TranslationWindow> window_;
    QMenuBar* menuBar_ = nullptr;

    bool busy_ = false;
    int revision_ = 0;
    int translationRequestID_ = 0;
    QString rawOutput_;
    bool pinned_ = true;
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
