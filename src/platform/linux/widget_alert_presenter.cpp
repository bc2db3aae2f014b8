#include "platform/linux/widget_alert_presenter.h"

#include <QMessageBox>

namespace pilo {

void WidgetAlertPresenter::showAlert(const QString& message, const QString& informativeText) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace pilo
