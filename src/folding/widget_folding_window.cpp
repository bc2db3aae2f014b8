#include "folding/widget_folding_window.h"

#include "folding/auto_collapse_controller.h"
#include "platform/desktop_input.h"
#include "platform/screens.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace pilo {

WidgetFoldingWindow::WidgetFoldingWindow(QWidget& window, QWidget& focus, const Screens& screens,
                                         const DesktopInput& desktop, QObject* parent)
    : QObject(parent), window_(&window), focus_(&focus), screens_(screens), desktop_(desktop) {}

WidgetFoldingWindow::~WidgetFoldingWindow() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

void WidgetFoldingWindow::observe(AutoCollapseController* controller) {
    controller_ = controller;
    if (window_) window_->installEventFilter(this);
    // Menus of every kind (the menu bar's, the editors', the handle's) count as the user at work.
    QCoreApplication::instance()->installEventFilter(this);
    watchScreens();
}

void WidgetFoldingWindow::watchScreens() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) return;
    // Queued: the toolkit reports one change as several signals; the controller compares the
    // whole configuration once they are all in.
    const auto changed = [this] {
        QTimer::singleShot(0, this, [this] {
            if (controller_) controller_->screensDidChange();
        });
    };
    const auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(application, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(application, &QGuiApplication::screenRemoved, this, changed);
    connect(application, &QGuiApplication::primaryScreenChanged, this, changed);
}

Rect WidgetFoldingWindow::frame() const {
    if (!window_) return {};
    if (window_->isVisible()) {
        const QRect outer = window_->frameGeometry();
        const QRect inner = window_->geometry();
        const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(),
                               outer.right() - inner.right(), outer.bottom() - inner.bottom());
        // Shown again, the window is framed anew by the window manager, and the toolkit may
        // report no frame until the window next moves: a frame once seen stays known.
        if (!margins.isNull()) frameMargins_ = margins;
    }
    return screens_.fromNative(window_->geometry().marginsAdded(frameMargins_));
}

bool WidgetFoldingWindow::isVisible() const {
    return window_ && window_->isVisible();
}

bool WidgetFoldingWindow::isMinimized() const {
    return window_ && desktop_.isMinimized(window_->windowHandle());
}

bool WidgetFoldingWindow::isKey() const {
    return window_ && desktop_.isActive(window_->windowHandle());
}

bool WidgetFoldingWindow::hasSheetOrModal() const {
    return QApplication::activeModalWidget() != nullptr;
}

bool WidgetFoldingWindow::isInLiveResize() const {
    return window_ && desktop_.isInLiveResize(window_->windowHandle());
}

void WidgetFoldingWindow::setFrame(const Rect& frame, bool /*display*/) {
    if (!window_) return;
    // The frame is placed through the client area: the window manager keeps that exactly
    // where it is asked to be, whatever its title bar. A hidden window stays hidden.
    const QRect client = screens_.toNative(frame).marginsRemoved(frameMargins_);
    requested_ = client;
    window_->setGeometry(client);
}

void WidgetFoldingWindow::orderOut() {
    if (window_) window_->hide();
}

void WidgetFoldingWindow::showExpandedEditor() {
    if (!window_) return;
    if (window_->isMinimized()) window_->showNormal();
    window_->setWindowOpacity(1);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Hidden while it had the focus, the window gets it back without the toolkit seeing the
    // focus change: its own record of the active window has to be set again.
    if (QGuiApplication::focusWindow() == window_->windowHandle() &&
        QApplication::activeWindow() != window_) {
        QApplication::setActiveWindow(window_);
    }
    if (focus_) focus_->setFocus();
}

bool WidgetFoldingWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && window_ && watched == window_->windowHandle() &&
        window_->windowHandle()->isExposed()) {
        shownNotExposed_ = false;
    }
    if (watched == window_ && controller_) {
        switch (type) {
            case QEvent::WindowActivate:
                controller_->windowDidBecomeKey();
                break;
            case QEvent::WindowDeactivate:
                controller_->windowDidResignKey();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                windowMovedOrResized();
                break;
            case QEvent::WindowStateChange:
                if (window_->isMinimized()) controller_->windowWillMiniaturize();
                break;
            case QEvent::Show:
                shownNotExposed_ = true;
                break;
            default:
                break;
        }
    } else if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
               qobject_cast<QMenu*>(watched) != nullptr) {
        menuShown(watched, type == QEvent::Show);
    }
    return QObject::eventFilter(watched, event);
}

void WidgetFoldingWindow::windowMovedOrResized() {
    // While the window manager frames a window it has just been given, the toolkit reports
    // passing places that are nobody's choice; no user can move a window not yet on the screen.
    const QWindow* handle = window_->windowHandle();
    if (shownNotExposed_ || handle == nullptr || !handle->isExposed()) return;
    // Our own placement comes back from the window manager later, as if the user had moved it.
    if (requested_ && window_->geometry() == *requested_) return;
    requested_.reset();
    controller_->windowWillMove();
    controller_->windowDidMoveOrResize();
}

void WidgetFoldingWindow::menuShown(QObject* menu, bool shown) {
    const bool before = !openMenus_.empty();
    if (shown) {
        openMenus_.insert(menu);
    } else {
        openMenus_.erase(menu);
    }
    const bool now = !openMenus_.empty();
    if (before != now && controller_) controller_->menuTrackingChanged(now);
}

}  // namespace pilo
