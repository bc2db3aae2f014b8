#include "app/app_delegate.h"

#include "app/editor.h"
#include "app/run_mode.h"
#include "app/translation_window.h"
#include "platform/dispatch.h"
#include "platform/error.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pilo {

namespace {

Bundle bundleFor(const AppEnvironment& environment) {
    return environment.bundlePath ? Bundle(*environment.bundlePath) : Bundle::main();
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

AppDelegate::AppDelegate(QStringList arguments, UserDefaults& defaults, AppEnvironment environment,
                         QObject* parent)
    : QObject(parent),
      arguments_(std::move(arguments)),
      defaults_(defaults),
      environment_(std::move(environment)),
      bundle_(bundleFor(environment_)) {
    pinned_ = defaults_.boolean(defaultsKeys::kPinned).value_or(true);
    autoFold_ = defaults_.boolean(defaultsKeys::kAutoFold).value_or(true);
    launchAtLogin_ = defaults_.boolean(defaultsKeys::kLaunchAtLogin).value_or(false);
    capitalization_ = capitalizationStyleFromRaw(
        defaults_.string(defaultsKeys::kCapitalization).value_or(QString()));
    loadShortcuts();
}

AppDelegate::~AppDelegate() {
    if (gateway_) gateway_->stop();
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
        setStatus(QStringLiteral("服务连接失败，请检查网络后重试。"), true);
        return;
    }
    setStatus(QStringLiteral("正在连接…"), false);
    QPointer<AppDelegate> self(this);
    gateway_->connect([self](Result<void> outcome) {
        if (!self || self->busy_) return;
        if (outcome.ok()) {
            self->setStatus(QStringLiteral("输入中文，表达简单一点。"), false);
        } else {
            self->setStatus(outcome.error().localizedDescription(), true);
        }
    });
}

void AppDelegate::runSmokeText() {
    const auto text = smokeTextArgument(arguments_);
    if (!text || !window_) return;
    window_->input->setPlainText(*text);  // fires textDidChange like typing
    QPointer<AppDelegate> self(this);
    dispatch::toMainAfter(smokeDelay, [self] {
        if (self) self->performTranslation();
    });
}

TranslationWindow* AppDelegate::window() const {
    return window_;
}

bool AppDelegate::hasWindow() const {
    return !window_.isNull();
}

void AppDelegate::applyReopenRule() {
    if (!window_) return;
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->input->setFocus();
}

void AppDelegate::beginScreenshotTranslation() {}

void AppDelegate::applicationWillTerminate() {
    if (gateway_) gateway_->stop();
}

}  // namespace pilo
