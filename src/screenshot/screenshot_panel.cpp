/*
 * A frameless, always-on-top top-level window that takes global rectangles and converts them to
 * and from native geometry through `Screens`. Under X11 it bypasses the window manager. Under
 * Wayland it stays managed and switches the full-screen state on or off to match the frame. It
 * owns at most one content view and keeps that view filling it. Escape is turned into a call to
 * `dismiss`.
 */
#include "screenshot/screenshot_panel.h"

#include "platform/key_codes.h"
#include "platform/screens.h"

#include <QKeyEvent>

#include <algorithm>

namespace pilo {

namespace {

Qt::WindowFlags panelFlags(DisplaySession session) {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::NoDropShadowWindowHint;
    // Only X11 sessions get the bypass hint; Wayland sessions keep a managed window.
    if (session == DisplaySession::x11) flags |= Qt::BypassWindowManagerHint;
    return flags;
}

}  // namespace

ScreenshotPanel::ScreenshotPanel(const Screens& screens, DisplaySession session)
    : QWidget(nullptr, panelFlags(session)), screens_(screens), session_(session) {
    // Opaque and black under whatever the content paints: without a compositor, translucent
    // pixels would show black anyway, and an opaque window never shows what is behind it.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
}

void ScreenshotPanel::setFrame(const Rect& frame) {
    setGeometry(screens_.toNative(frame));
    // The geometry is set in every session. Only Wayland goes on to match the frame exactly
    // against each display's frame.
    if (session_ != DisplaySession::wayland) return;
    const std::vector<ScreenDescription> displays = screens_.screens();
    const bool wholeDisplay =
        std::any_of(displays.begin(), displays.end(),
                    [&frame](const ScreenDescription& display) { return display.frame == frame; });
    // The window manager puts a full-screen window on the display it stands on.
    setWindowState(wholeDisplay ? (windowState() | Qt::WindowFullScreen)
                                : (windowState() & ~Qt::WindowFullScreen));
}

Rect ScreenshotPanel::frame() const {
    return screens_.fromNative(geometry());
}

void ScreenshotPanel::setContentView(QWidget* view) {
    // Returning here matters: setting the current view again would otherwise delete it. Passing
    // null deletes the old view and leaves the panel empty.
    if (content_ == view) return;
    delete content_;
    content_ = view;
    if (content_ == nullptr) return;
    content_->setParent(this);
    // The view fills the current size here, and resizeEvent keeps it filled afterwards.
    content_->setGeometry(rect());
    content_->show();
}

void ScreenshotPanel::setAcceptsKeyboardFocus(bool accepts) {
    acceptsKeyboardFocus_ = accepts;
    // The flag keeps focus from moving to this window, and the attribute stops it from being
    // activated when shown; both follow `accepts`.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    setAttribute(Qt::WA_ShowWithoutActivating, !accepts);
}

void ScreenshotPanel::keyPressEvent(QKeyEvent* event) {
    // Escape is matched through the platform key code and accepted so it goes no further; every
    // other key goes to QWidget.
    if (virtualKeyCode(event->key(), event->modifiers()) == kKeyCodeEscape) {
        event->accept();
        // `dismiss` may be empty, in which case Escape is just swallowed.
        if (dismiss) dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_ != nullptr) content_->setGeometry(rect());
}

}  // namespace pilo
