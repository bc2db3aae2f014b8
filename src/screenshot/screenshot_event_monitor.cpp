/*
 * Sends every key and mouse event that reaches an application window to the selection's handlers,
 * for as long as it is installed as an application-wide event filter. screenshotPointerPoint turns
 * a toolkit global position into the global centre of the pixel under it, by converting a 1×1
 * native rect through the screens. The constructor installs the filter only when an application
 * object exists. stop, which the destructor also runs, removes it once, and installed_ makes
 * eventFilter let everything pass afterwards.
 */
#include "screenshot/screenshot_event_monitor.h"

#include "platform/key_codes.h"
#include "platform/screens.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace pilo {

Point screenshotPointerPoint(const Screens& screens, QPointF nativeGlobal) {
    // floor rather than a cast, so negative positions on screens left of or above the origin land
    // in the pixel that contains them: −0.5 maps to −1, not 0.
    const QPoint pixel(static_cast<int>(std::floor(nativeGlobal.x())),
                       static_cast<int>(std::floor(nativeGlobal.y())));
    const Rect area = screens.fromNative(QRect(pixel, QSize(1, 1)));
    return {area.midX(), area.midY()};
}

ScreenshotEventMonitor::ScreenshotEventMonitor(const Screens& screens, Handlers handlers)
    : screens_(screens), handlers_(std::move(handlers)) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Without an application instance nothing is installed, and stop then does nothing.
        application->installEventFilter(this);
        installed_ = true;
    }
}

ScreenshotEventMonitor::~ScreenshotEventMonitor() {
    stop();
}

void ScreenshotEventMonitor::stop() {
    if (!installed_) return;
    installed_ = false;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool ScreenshotEventMonitor::eventFilter(QObject* watched, QEvent* event) {
    // Input reaches a window first and its widgets afterwards: taking it at the window sees each
    // event once, whichever widget would have received it.
    if (!installed_ || !watched->isWindowType()) return false;
    // The handlers may end the selection and drop this monitor: after calling one, nothing of
    // it is touched.
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // input is optional and checked each time. handle and cancel are called unchecked, so
            // both must be set.
            if (handlers_.input) handlers_.input();
            // Every key is swallowed. Only Escape, as the platform key code after modifiers,
            // cancels.
            if (virtualKeyCode(key->key(), key->modifiers()) == kKeyCodeEscape) handlers_.cancel();
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (handlers_.input) handlers_.input();
            // Middle and other buttons are swallowed without reaching any handler except input.
            if (mouse->button() == Qt::RightButton) {
                handlers_.cancel();
            } else if (mouse->button() == Qt::LeftButton) {
                handlers_.handle(ScreenshotSelectionEvent::leftMouseDown,
                                 screenshotPointerPoint(screens_, mouse->globalPosition()));
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (handlers_.input) handlers_.input();
            if (mouse->button() == Qt::LeftButton) {
                handlers_.handle(ScreenshotSelectionEvent::leftMouseUp,
                                 screenshotPointerPoint(screens_, mouse->globalPosition()));
            }
            return true;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (handlers_.input) handlers_.input();
            const Point point = screenshotPointerPoint(screens_, mouse->globalPosition());
            // Tests the held-buttons mask, so a drag with the left button plus another button
            // still counts as a left drag.
            if (mouse->buttons() & Qt::LeftButton) {
                handlers_.handle(ScreenshotSelectionEvent::leftMouseDragged, point);
                return true;
            }
            // Plain moves go on, so the cursor and hover keep working.
            if (mouse->buttons() == Qt::NoButton) {
                handlers_.handle(ScreenshotSelectionEvent::mouseMoved, point);
            }
            return false;
        }
        // Swallowed without telling input.
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

}  // namespace pilo
