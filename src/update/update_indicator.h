#pragma once

#include "update/update_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QToolButton;
class QVariantAnimation;
class QWidget;

namespace pilo {

class DesktopInput;

// The translation window's update button: shown while a downloaded version is ready, with that
// version in its tooltip, and wiggling at the start of every four seconds unless the desktop
// asks for reduced motion.
class UpdateIndicator : public QObject {
    Q_OBJECT
  public:
    explicit UpdateIndicator(DesktopInput& desktop, QObject* parent = nullptr);

    // The button it drives; none before the window is built.
    void attach(QToolButton* button);
    void show(UpdateState state, const std::optional<QString>& version);
    bool available() const { return available_; }
    // Starts or stops the wiggle as availability and the desktop's motion setting stand.
    void refreshWiggle();

  private:
    DesktopInput& desktop_;
    QPointer<QToolButton> button_;
    bool available_ = false;
    QPointer<QVariantAnimation> wiggle_;
};

// The updater's warning, over the panel or window the user is looking at.
void showUpdateAlert(QWidget* parent, const QString& message, const QString& informativeText);

}  // namespace pilo
