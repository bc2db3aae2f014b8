#include "app/app_delegate.h"

#include "app/editor.h"
#include "app/run_mode.h"
#include "app/translation_texts.h"
#include "app/translation_window.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folded_panel.h"
#include "folding/widget_folding_window.h"
#include "platform/error.h"
#include "platform/platform_services.h"
#include "platform/support_folder.h"
#include "preferences/preferences_texts.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pilo {

namespace {

Bundle bundleFor(const AppEnvironment& environment) {
    return environment.bundlePath ? Bundle(*environment.bundlePath) : Bundle::main();
}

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

// The application keeps its own light look whatever the desktop theme is.
void forceLightAppearance() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::ButtonText, Qt::black);
    light.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe8));
    light.setColor(QPalette::ToolTipText, Qt::black);
    QApplication::setPalette(light);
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
    pinned_ = defaults_.boolean(defaultsKeys::kPinned).value_or(true);
    autoFold_ = defaults_.boolean(defaultsKeys::kAutoFold).value_or(true);
    launchAtLogin_ = defaults_.boolean(defaultsKeys::kLaunchAtLogin).value_or(false);
    flow_.setCapitalization(capitalizationStyleFromRaw(
        defaults_.string(defaultsKeys::kCapitalization).value_or(QString())));
    instance_ = std::make_unique<InstanceController>(
        platform_, instanceLocations(environment_, bundle_), arguments_, *this);
    shortcuts_ = std::make_unique<ShortcutsController>(defaults_, platform_.hotKeys, *this);
}

AppDelegate::~AppDelegate() {
    if (gateway_) gateway_->stop();
    // Folding watches the window: it goes first.
    autoCollapse_.reset();
    foldingWindow_.reset();
    delete window_;
    // Already gone with the window when the window was given it.
    delete menuBar_;
}

void AppDelegate::finishApplicationLaunch() {
    if (!prepareInstallationAndInstance()) {
        QCoreApplication::quit();
        return;
    }
    forceLightAppearance();
    buildMenu();
    buildWindow();
    replayDuplicateActivation();
    registerScreenshotHotKey();
    startServiceClient();
    runSmokeText();
}

void AppDelegate::startServiceClient() {
    try {
        gateway_ = std::make_unique<Gateway>(bundle_, environment_.supportFolder,
                                             environment_.transport, environment_.session);
    } catch (const Error&) {
        gateway_.reset();
        setStatus(translation_texts::kServiceClientFailed, true);
        return;
    }
    setStatus(translation_texts::kConnecting, false);
    QPointer<AppDelegate> self(this);
    gateway_->connect([self](Result<void> outcome) {
        if (!self || self->busy()) return;
        if (outcome.ok()) {
            // The hot-key failure reported just before would be gone within milliseconds behind
            // "正在连接…" and the hint: once connected, it takes the hint's place. A connection
            // failure still takes precedence.
            if (self->shortcuts_->screenshotHotKeyUnavailable()) {
                self->setStatus(preferences_texts::kHotKeyUnavailable, true);
            } else {
                self->setStatus(translation_texts::kHint, false);
            }
        } else {
            self->setStatus(outcome.error().localizedDescription(), true);
        }
    });
}

void AppDelegate::runSmokeText() {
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
    if (autoCollapse_ && autoCollapse_->isFolded()) {
        expandWindow();
        return;
    }
    if (autoCollapse_ && autoCollapse_->isTransitioning()) return;
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->input->setFocus();
}

void AppDelegate::beginScreenshotTranslation() {}

void AppDelegate::applicationWillTerminate() {
    if (autoCollapse_) {
        autoCollapse_->stopPolling();
        autoCollapse_->cancelFoldAnimation();
    }
    if (gateway_) gateway_->stop();
}

}  // namespace pilo
