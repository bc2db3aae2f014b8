#include "app/app_delegate.h"
#include "app/run_mode.h"
#include "app/standard_texts.h"
#include "platform/linux/linux_platform_services.h"
#include "platform/smoke_output.h"
#include "platform/termination_signals.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QMetaObject>

namespace {

// The swap of an installed copy is not built yet: refuse rather than touch anything.
int runApplyUpdate(const QString& /*planPath*/) {
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

    const pilo::RunMode mode = pilo::runModeForArguments(arguments);
    if (mode.kind == pilo::RunMode::Kind::applyUpdate) return runApplyUpdate(mode.planPath);

    // Global hot keys, capture and the window list speak X11: under Wayland go through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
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
