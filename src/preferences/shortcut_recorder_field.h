#pragma once

#include "platform/key_codes.h"

#include <QPushButton>
#include <QString>

#include <functional>

namespace pilo {

// A push button that records the next key press as a shortcut. Clicking it starts recording;
// while it has the focus every key press is offered to `record` (Escape cancels instead), so
// that combinations reach it rather than triggering menu shortcuts. Its title is the label of the
// shortcut it represents, except while recording ("请按快捷键…"); every way out of recording
// shows the label again.
class ShortcutRecorderField : public QPushButton {
    Q_OBJECT
  public:
    explicit ShortcutRecorderField(const QString& label, QWidget* parent = nullptr);

    // Called with every recorded key press other than Escape; it is expected to set the label of
    // the shortcut now in force (unchanged when the press was refused or ignored).
    void setRecord(std::function<void(const KeyPress&)> record) { record_ = std::move(record); }
    // The label of the shortcut the field represents: the title, shown at once unless the field
    // is recording, then when recording ends.
    void setLabel(const QString& label);
    // The title to show when recording ends: the label.
    const QString& previousTitle() const { return previousTitle_; }
    bool isRecording() const { return recording_; }

    void startRecording();

  signals:
    // Recording started or ended.
    void recordingChanged(bool recording);

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Back to idle with the label as the title, giving up the focus.
    void endRecording();

    std::function<void(const KeyPress&)> record_;
    QString previousTitle_;
    bool recording_ = false;
};

}  // namespace pilo
