#include "screenshot/screenshot_panel.h"

#include "platform/key_codes.h"
#include "platform/screens.h"

#include <QKeyEvent>

namespace pilo {

ScreenshotPanel::ScreenshotPanel(const Screens& screens)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      screens_(screens) {
    // Opaque and black under whatever the content paints: without a compositor, translucent
    // pixels would show black anyway, and an opaque window never shows what is behind it.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
}

void ScreenshotPanel::setFrame(const Rect& frame) {
    setGeometry(screens_.toNative(frame));
}

Rect ScreenshotPanel::frame() const {
    return screens_.fromNative(geometry());
}

void ScreenshotPanel::setContentView(QWidget* view) {
    if (content_ == view) return;
    delete content_;
    content_ = view;
    if (content_ == nullptr) return;
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
}

void ScreenshotPanel::setAcceptsKeyboardFocus(bool accepts) {
    acceptsKeyboardFocus_ = accepts;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    setAttribute(Qt::WA_ShowWithoutActivating, !accepts);
}

void ScreenshotPanel::keyPressEvent(QKeyEvent* event) {
    if (virtualKeyCode(event->key(), event->modifiers()) == kKeyCodeEscape) {
        event->accept();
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
