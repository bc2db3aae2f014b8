#include "preferences/shortcut_recorder_field.h"

#include "preferences/key_event.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace pilo {

namespace {

const QString kRecordingTitle = QStringLiteral("请按快捷键…");

}  // namespace

ShortcutRecorderField::ShortcutRecorderField(const QString& label, QWidget* parent)
    : QPushButton(label, parent), previousTitle_(label) {
    setToolTip(QStringLiteral("点击后按下快捷键，Esc 取消"));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &ShortcutRecorderField::startRecording);
}

void ShortcutRecorderField::setLabel(const QString& label) {
    previousTitle_ = label;
    if (!recording_) setText(label);
}

void ShortcutRecorderField::startRecording() {
    // A second click while recording keeps the label to come back to, not the hint.
    const bool started = !recording_;
    if (!recording_) previousTitle_ = text();
    recording_ = true;
    setFocus(Qt::OtherFocusReason);
    setText(kRecordingTitle);
    if (started) emit recordingChanged(true);
}

void ShortcutRecorderField::endRecording() {
    recording_ = false;
    // A title other than the hint is the label (a record callback may have set it directly).
    if (text() != kRecordingTitle) {
        previousTitle_ = text();
    } else {
        setText(previousTitle_);
    }
    clearFocus();
    emit recordingChanged(false);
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
        case QEvent::Hide:
            // A panel closed while recording comes back showing the label, not recording.
            if (recording_) endRecording();
            return QPushButton::event(event);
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
        endRecording();
        return;
    }
    // Whatever the callback makes of the press (a new label, a refusal, nothing at all for keys
    // that cannot be shortcuts), recording ends showing the label in force.
    const QPointer<ShortcutRecorderField> self(this);
    if (record_) record_(press);
    if (self) endRecording();
}

void ShortcutRecorderField::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    // The focus went to another control of the panel: recording is over. (While the whole
    // window is inactive, or a popup is open, the field keeps the panel's focus and records on.)
    if (recording_ && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        endRecording();
    }
}

}  // namespace pilo
