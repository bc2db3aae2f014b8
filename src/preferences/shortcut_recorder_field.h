#pragma once

#include "platform/key_codes.h"

#include <QPushButton>
#include <QString>

#include <functional>

namespace pilo {

// A push button that records the next key press as a shortcut. Clicking it starts recording;
// while it has the focus every key press is offered to `record` (Escape cancels instead), so
// that combinations reach it rather than triggering menu shortcuts.
class ShortcutRecorderField : public QPushButton {
    Q_OBJECT
  public:
    explicit ShortcutRecorderField(const QString& title, QWidget* parent = nullptr);

    // Called with every recorded key press other than Escape; it is expected to set the title to
    // the label of the shortcut now in force.
    void setRecord(std::function<void(const KeyPress&)> record) { record_ = std::move(record); }
    const QString& previousTitle() const { return previousTitle_; }

    void startRecording();

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void(const KeyPress&)> record_;
    QString previousTitle_;
};

}  // namespace pilo
