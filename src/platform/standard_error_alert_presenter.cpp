/*
 * Formats an alert as one UTF-8 line on standard error, the message followed by ": " and the
 * informative text when there is any, and flushes it at once.
 */
#include "platform/standard_error_alert_presenter.h"

#include <cstdio>

namespace pilo {

void StandardErrorAlertPresenter::showAlert(const QString& message,
                                            const QString& informativeText) {
    QByteArray text = message.toUtf8();
    if (!informativeText.isEmpty()) text += ": " + informativeText.toUtf8();
    text += '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

}  // namespace pilo
