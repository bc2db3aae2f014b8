/*
 * Shows a modal warning box with a single OK button and blocks until the user dismisses it.
 */
#include "platform/linux/widget_alert_presenter.h"

#include "platform/widgets/alert_width.h"
#include "platform/literal_text.h"

#include <QMessageBox>

namespace pilo {

void WidgetAlertPresenter::showAlert(const QString& message, const QString& informativeText) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    // The message is shown as plain text, so markup in it is not rendered.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(literalText(informativeText));
    box.setStandardButtons(QMessageBox::Ok);
    widenForTitle(box);
    box.exec();
}

}  // namespace pilo
