/*
 * Declares the presenter that shows alerts as widget message boxes.
 */
#pragma once

#include "platform/alert_presenter.h"

namespace pilo {

class WidgetAlertPresenter : public AlertPresenter {
  public:
    void showAlert(const QString& message, const QString& informativeText) override;
};

}  // namespace pilo
