// Shows one of the application's panels, dialogs or alerts as the application builds it, on
// fake services, for screenshots under a window manager (not a test; built on request):
//   dialogs_gallery NAME
// NAME: settings, account (the panels); login, logout, error (the account dialogs); about,
// close, update, alert (the message boxes).
#include "account/account_look.h"
#include "account/widget_account_dialogs.h"
#include "app/app_delegate.h"
#include "app/colors.h"
#include "app/standard_texts.h"
#include "app/translation_window.h"
#include "common/scripted_transport.h"
#include "common/test_paths.h"
#include "fakes/fake_phone_account.h"
#include "fakes/fake_platform.h"
#include "platform/bundle.h"
#include "platform/linux/widget_alert_presenter.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QJsonObject>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

using namespace pilo;

namespace {

// The account dialogs' look is filled from the application colours. The icon is set only when the
// bundle has AppIcon.png; otherwise it stays empty.
AccountLook look(const Bundle& bundle) {
    AccountLook look;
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

// Every top-level menu of the bar is searched for an item whose text matches exactly. The first
// match is triggered and the search returns; when nothing matches, nothing happens.
void triggerMenuItem(QMenuBar* bar, const QString& text) {
    for (QAction* menu : bar->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (item->text() == text) return item->trigger();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The translator is kept until exec returns, so the dialogs show the toolkit's Chinese button
    // texts.
    const std::unique_ptr<QTranslator> standardTexts = installStandardTexts();
    // With no argument, the settings panel is shown.
    const QString which = QString::fromUtf8(argc > 1 ? argv[1] : "settings");

    // The temporary directory holds the defaults file, the trash and the support folder, and it is
    // removed when main returns.
    QTemporaryDir temp;
    // The development bundle, for the application's icon; the service is a script.
    const QString bundle = test::bundleDir();
    UserDefaults defaults(temp.path() + QStringLiteral("/defaults.ini"));
    test::FakePlatform platform(temp.path() + QStringLiteral("/trash"));
    test::ScriptedTransport transport;
    auto account = std::make_shared<test::FakePhoneAccount>();
    // A signed-in user with a masked phone number gives the account panel and the logout dialog
    // someone to show.
    account->setUser(QJsonObject{{"phone", "138****0000"}});

    AppEnvironment environment;
    environment.bundlePath = bundle;
    environment.supportFolder = temp.path() + QStringLiteral("/support");
    environment.transport = transport.function();
    environment.account = account;
    // The app is built as in the tests, with menu, window and service client, but no screenshot
    // hot key is registered.
    AppDelegate app({}, defaults, platform.services, environment);
    app.buildMenu();
    app.buildWindow();
    app.startServiceClient();
    WidgetAccountDialogs dialogs(look(Bundle(bundle)));

    // The 500 ms delay lets the event loop run and the window come up before the chosen item
    // opens. The callback is tied to the app as its context object.
    QTimer::singleShot(500, &app, [&] {
        TranslationWindow* window = app.window();
        if (which == QLatin1String("settings")) {
            app.showSettings();
        } else if (which == QLatin1String("account")) {
            app.openMyAccount();
        } else if (which == QLatin1String("login")) {
            dialogs.askPhoneLogin(window, [](LegalPage) {});
        } else if (which == QLatin1String("logout")) {
            dialogs.confirmLogout(window);
        } else if (which == QLatin1String("error")) {
            dialogs.showError(window, QStringLiteral("获取验证码太频繁，请 42 秒后再试。"));
        } else if (which == QLatin1String("about")) {
            // About is reached through the menu bar by the item's exact text, so that text must
            // match the menu's title.
            triggerMenuItem(window->menuBar(), QStringLiteral("关于墨舟"));
        } else if (which == QLatin1String("close")) {
            app.windowShouldClose();
        } else if (which == QLatin1String("update")) {
            app.showUpdateAlert(QStringLiteral("更新失败"),
                                QStringLiteral("更新下载或校验失败，将稍后重试。"));
        } else if (which == QLatin1String("alert")) {
            WidgetAlertPresenter().showAlert(
                QStringLiteral("无法确认墨舟是否已运行"),
                QStringLiteral("为避免同时运行多个墨舟，本次启动已取消。\n无法打开文件。"));
        } else {
            // An unknown name is reported on stderr and ends the event loop with code 2, which
            // main returns.
            std::fprintf(stderr, "unknown: %s\n", qPrintable(which));
            QApplication::exit(2);
        }
    });
    return application.exec();
}
