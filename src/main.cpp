#include "app/app_delegate.h"
#include "app/run_mode.h"
#include "app/standard_texts.h"
#include "codesign_public_key.h"
#include "platform/bundle.h"
#include "platform/linux/display_reachable.h"
#include "platform/linux/linux_platform_services.h"
#include "platform/platform_services.h"
#include "platform/smoke_output.h"
#include "platform/support_folder.h"
#include "platform/termination_signals.h"
#include "preferences/user_defaults.h"
#include "update/native_auto_update.h"

#include <QApplication>
#include <QMetaObject>
#include <QProcessEnvironment>

namespace {

// The apply mode: no delegate, window or menu; the application object serves its alert only.
// Without a reachable display the GUI application object would abort the process, so the alert
// then goes to standard error and the exit status stays the apply mode's.
int runApplyUpdate(int& argc, char* argv[], const QString& planPath) {
    const bool display = pilo::displayReachable(QProcessEnvironment::systemEnvironment());
    const std::unique_ptr<QCoreApplication> application =
        display ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    const std::unique_ptr<QTranslator> standardTexts = pilo::installStandardTexts();
    // Titles the alert, which has none of its own.
    if (display) QGuiApplication::setApplicationDisplayName(QStringLiteral("墨舟"));
    pilo::LinuxApplyPlatform platform(display);
    const pilo::AutoUpdateEnvironment environment{
        .currentBundle = pilo::Bundle::main().path(),
        .supportFolder = pilo::supportFolderPath(),
        .bundleSigningKey = pilo::bundleSigningPublicKey().toByteArray(),
        .files = platform.files(),
        .trash = platform.trash(),
        .runningApps = platform.runningApps(),
        .workspace = platform.workspace(),
        .alerts = platform.alerts(),
        .clock = platform.clock(),
        .processExists = {},
        .onStep = {},
        .cancelled = {},
    };
    return pilo::NativeAutoUpdate::apply(planPath, environment);
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

    // Global hot keys, capture and the window list speak X11: under Wayland go through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    const pilo::RunMode mode = pilo::runModeForArguments(arguments);
    if (mode.kind == pilo::RunMode::Kind::applyUpdate) {
        return runApplyUpdate(argc, argv, mode.planPath);
    }
    QApplication application(argc, argv);
    const std::unique_ptr<QTranslator> standardTexts = pilo::installStandardTexts();

    pilo::quitEventLoopOnTerminationSignals();
    pilo::smoke::setEnabled(pilo::smoke::argumentsEnableSmoke(arguments));
    const std::unique_ptr<pilo::LinuxPlatform> platform = pilo::makeLinuxPlatformServices();
    pilo::AppDelegate delegate(arguments, pilo::UserDefaults::standard(), platform->services());
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &pilo::AppDelegate::applicationWillTerminate);
    QMetaObject::invokeMethod(&delegate, &pilo::AppDelegate::finishApplicationLaunch,
                              Qt::QueuedConnection);
    return application.exec();
}
