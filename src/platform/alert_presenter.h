#pragma once

#include <QString>

namespace pilo {

// Modal alerts with one button.
class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    // Returns when the user has dismissed the alert.
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;
};

}  // namespace pilo
