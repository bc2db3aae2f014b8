#pragma once

#include "platform/alert_presenter.h"

namespace pilo {

// Alerts of a process without a display: the message and its informative text as lines on
// standard error, returning at once.
class StandardErrorAlertPresenter : public AlertPresenter {
  public:
    void showAlert(const QString& message, const QString& informativeText) override;
};

}  // namespace pilo
