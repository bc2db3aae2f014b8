#include "preferences/shortcut_recorder_field.h"

#include "platform/linux/key_event.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace pilo {

ShortcutRecorderField::ShortcutRecorderField(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
    setToolTip(QStringLiteral("点击后按下快捷键，Esc 取消"));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &ShortcutRecorderField::startRecording);
}

void ShortcutRecorderField::startRecording() {
    previousTitle_ = text();
    setFocus(Qt::OtherFocusReason);
    setText(QStringLiteral("请按快捷键…"));
}

bool ShortcutRecorderField::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claiming the press keeps window and menu shortcuts from firing; it then arrives here.
            event->accept();
            return true;
        case QEvent::KeyPress:
            // Straight to the recorder, before Tab moves the focus away.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        default:
            return QPushButton::event(event);
    }
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent* event) {
    // Recording starts on press, without the usual click tracking.
    if (event->button() != Qt::LeftButton) return QPushButton::mousePressEvent(event);
    event->accept();
    startRecording();
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const KeyPress press = keyPress(*event);
    // Here a modifier key alone is a key press of its own; wait for the key it accompanies.
    if (isModifierKey(press.keyCode)) return;
    if (press.keyCode == kKeyCodeEscape) {
        setText(previousTitle_);
        clearFocus();
        return;
    }
    if (record_) record_(press);
    previousTitle_ = text();
    clearFocus();
}

}  // namespace pilo
