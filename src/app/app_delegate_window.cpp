// Building the translation window and the main menu.
#include "app/app_delegate.h"

#include "app/colors.h"
#include "app/editor.h"
#include "app/product_website.h"
#include "app/translation_window.h"
#include "app/ui_icon.h"
#include "app/white_title_button.h"
#include "app/window_placement.h"
#include "platform/dispatch.h"
#include "platform/widgets/alert_width.h"
#include "platform/platform_services.h"
#include "preferences/user_defaults.h"
#include "update/update_indicator.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace pilo {

namespace {

// The key under which saveWindowSize stores the size as "width height" text and sizeWindow reads
// it back, so both must keep the same key and format.
const QString kFrameKey = QStringLiteral("PiloZovizadudCompactWindow");

// Runs an editing action on whichever text view has the keyboard focus.
template <class Action>
void onFocusedEditor(Action action) {
    // When nothing has focus the cast yields null, and when another kind of widget has focus the
    // cast fails, so the menu item then does nothing; Editor derives from QPlainTextEdit and so
    // qualifies.
    if (auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget())) action(editor);
}

}  // namespace

// buildWindow attaches menuBar_ only if it is already set, so this must run first for the window
// to get a menu; sizeWindow and saveWindowSize also add or remove the bar's height.
void AppDelegate::buildMenu() {
    menuBar_ = new QMenuBar;
    buildAppMenu(menuBar_->addMenu(QStringLiteral("墨舟")));
    buildEditMenu(menuBar_->addMenu(QStringLiteral("编辑")));
    buildWindowMenu(menuBar_->addMenu(QStringLiteral("窗口")));
}

void AppDelegate::buildAppMenu(QMenu* app) {
    // The box is opened window-modal on window_ and open() returns at once; WA_DeleteOnClose frees
    // it when dismissed. A bundle without a short version string shows 0.0.0.
    app->addAction(QStringLiteral("关于墨舟"), this, [this] {
        auto* about =
            new QMessageBox(QMessageBox::NoIcon, QStringLiteral("关于墨舟"),
                            QStringLiteral("墨舟 %1").arg(
                                bundle_.infoString(QStringLiteral("CFBundleShortVersionString"))
                                    .value_or(QStringLiteral("0.0.0"))),
                            QMessageBox::Ok, window_);
        // The size is in device-independent pixels scaled by the screen ratio, so on a 2× display
        // the pixmap is 128×128.
        about->setIconPixmap(about->windowIcon().pixmap(QSize(64, 64), about->devicePixelRatioF()));
        widenForTitle(*about);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    });
    app->addAction(QStringLiteral("设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), this,
                   [this] { showSettings(); });
    QAction* website = app->addAction(QStringLiteral("官网"), this, [this] { openWebsite(); });
    // A bundle built without a website has nothing to open.
    website->setEnabled(productWebsite(bundle_).has_value());
    app->addAction(QStringLiteral("检查更新…"), this, [this] { checkForUpdates(true); });
    app->addAction(QStringLiteral("我的账号…"), this, [this] { openMyAccount(); });
    app->addSeparator();
    app->addAction(QStringLiteral("隐藏墨舟"), QKeySequence(Qt::CTRL | Qt::Key_H), this,
                   [this] { hideApplication(); });
    // Quitting touches nothing of the delegate, so it needs no context object.
    app->addAction(QStringLiteral("退出墨舟"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                   [] { QCoreApplication::quit(); });
}

// These lambdas capture nothing and look up the focused view only when triggered, so one menu
// serves every text view in the window.
void AppDelegate::buildEditMenu(QMenu* edit) {
    edit->addAction(QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                    [] { onFocusedEditor([](QPlainTextEdit* e) { e->undo(); }); });
    edit->addSeparator();
    edit->addAction(QStringLiteral("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    [] { onFocusedEditor([](QPlainTextEdit* e) { e->cut(); }); });
    edit->addAction(QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_C),
                    [] { onFocusedEditor([](QPlainTextEdit* e) { e->copy(); }); });
    edit->addAction(QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V),
                    [] { onFocusedEditor([](QPlainTextEdit* e) { e->paste(); }); });
    edit->addAction(QStringLiteral("全选"), QKeySequence(Qt::CTRL | Qt::Key_A),
                    [] { onFocusedEditor([](QPlainTextEdit* e) { e->selectAll(); }); });
}

void AppDelegate::buildWindowMenu(QMenu* windowMenu) {
    windowMenu->addAction(QStringLiteral("最小化"), QKeySequence(Qt::CTRL | Qt::Key_M), this,
                          [this] {
                              // window_ may be unset when the menu exists without a window, so the
                              // action then does nothing.
                              if (window_) window_->showMinimized();
                          });
    // Like the close button: the close behaviour decides.
    windowMenu->addAction(QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_W), this,
                          [this] { windowShouldClose(); });
}

void AppDelegate::buildWindow() {
    auto* window = new TranslationWindow;
    // window_ is set before any helper below runs, so those that read window_ instead of the
    // reference see the new window.
    window_ = window;
    if (menuBar_ != nullptr) window->setMenuBar(menuBar_);
    // resourcePath gives nothing when the bundle lacks AppIcon.png, and the window then keeps the
    // default icon.
    if (const auto icon = bundle_.resourcePath(QStringLiteral("AppIcon"), QStringLiteral("png"))) {
        window->setWindowIcon(QIcon(*icon));
    }
    // This follows setMenuBar because sizeWindow adds the menu bar's height to the content size.
    sizeWindow(*window);
    windowController_->attach(window);
    connectWindowButtons(*window);
    setWindowButtonIcons(*window);
    refreshShortcutTooltips();

    applyPin();
    updateButtons();

    Screens& screens = platform_.screens;
    // Placement uses the final size from sizeWindow; when no frame comes back, the window stays
    // where the toolkit puts it. The frame is converted to native coordinates before the move.
    if (const std::optional<Rect> frame = translationWindowPlacement(
            screens, Size{double(window->width()), double(window->height())})) {
        window->move(screens.toNative(*frame).topLeft());
    }
    // Showing, raising and activating in this order brings the window to the front with keyboard
    // focus, so typing goes straight into the input view.
    window->show();
    window->raise();
    window->activateWindow();
    window->input->setFocus();
    buildFoldedPanel();
}

// Only the saved size survives a restart; the position is recomputed when the window is shown.
void AppDelegate::sizeWindow(TranslationWindow& window) {
    QSize size = TranslationWindow::contentSize();
    if (const auto saved = defaults_.string(kFrameKey)) {
        const QStringList parts = saved->split(QLatin1Char(' '));
        // Example: a saved "520 300" with a 24-pixel menu bar and a 400×200 minimum gives a
        // 520×324 window with a 400×224 minimum, while "300 150" is raised to 400×200 before the
        // 24 is added. A value without exactly one space keeps contentSize(), and a non-numeric
        // part becomes 0 and is then raised to the minimum.
        if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // The stored size excludes the menu bar, so its height is added back here; saveWindowSize
    // subtracts it again when storing.
    const int menuHeight = menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
    window.setMinimumSize(TranslationWindow::minimumContentSize() + QSize(0, menuHeight));
    window.resize(size.expandedTo(TranslationWindow::minimumContentSize()) + QSize(0, menuHeight));
}

void AppDelegate::connectWindowButtons(TranslationWindow& window) {
    // Each connection uses the delegate as context, so it is dropped when the delegate is
    // destroyed.
    connect(window.pinButton, &QToolButton::clicked, this, &AppDelegate::togglePin);
    connect(window.screenshotButton, &QToolButton::clicked, this,
            &AppDelegate::beginScreenshotTranslation);
    connect(window.accountButton, &QToolButton::clicked, this, &AppDelegate::openMyAccount);
    connect(window.settingsButton, &QToolButton::clicked, this, &AppDelegate::showSettings);
    connect(window.updateDownloadButton, &QToolButton::clicked, this,
            &AppDelegate::installDownloadedUpdate);
    updateIndicator_->attach(window.updateDownloadButton);
    makeSettingsMenu();
    // The close button never closes the window: it folds or quits as the user chose.
    window.shouldClose = dispatch::bound(this, false, [this] {
        windowShouldClose();
        return false;
    });
    window.willClose = dispatch::bound(this, [this] { windowWillClose(); });
}

void AppDelegate::setWindowButtonIcons(TranslationWindow& window) {
    // One translucent tint serves the neutral buttons; the account icon is green and the update
    // icon white.
    const QColor iconTint = colors::secondaryLabel();
    window.screenshotButton->setIcon(uiIcon(bundle_, QStringLiteral("capture"),
                                            QStringLiteral("viewfinder"),
                                            QStringLiteral("截屏翻译"), iconTint));
    window.settingsButton->setIcon(uiIcon(bundle_, QStringLiteral("settings"),
                                          QStringLiteral("gearshape"), QStringLiteral("设置"),
                                          iconTint));
    window.accountButton->setIcon(uiIcon(bundle_, QStringLiteral("account"),
                                         QStringLiteral("person.crop.circle"),
                                         QStringLiteral("我的账号"), colors::green()));
    window.updateDownloadButton->setIcon(uiIcon(bundle_, QStringLiteral("update"),
                                                QStringLiteral("arrow.down.to.line"),
                                                QStringLiteral("更新并重启"), Qt::white));
    window.copyButton->setIcon(uiIcon(bundle_, QStringLiteral("copy"), QStringLiteral("doc.on.doc"),
                                      QStringLiteral("复制译文"), iconTint));
}

void AppDelegate::saveWindowSize() {
    if (!window_) return;
    // Example: a 520×324 window under a 24-pixel menu bar is stored as "520 300", which sizeWindow
    // turns back into the same window.
    defaults_.setString(kFrameKey,
                        QStringLiteral("%1 %2")
                            .arg(window_->width())
                            .arg(window_->height() - (menuBar_ ? menuBar_->height() : 0)));
}

void AppDelegate::openWebsite() {
    // A bundle without a website opens nothing, which matches the disabled 官网 menu item.
    if (const std::optional<QUrl> site = productWebsite(bundle_)) QDesktopServices::openUrl(*site);
}

}  // namespace pilo
