#include "platform/display_session.h"

namespace pilo {

DisplaySession displaySessionFor(const QProcessEnvironment& environment) {
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        return DisplaySession::wayland;
    }
    // Set by the login manager even when a client runs with only DISPLAY passed on.
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE")).trimmed();
    if (type.compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0) {
        return DisplaySession::wayland;
    }
    return DisplaySession::x11;
}

DisplaySession currentDisplaySession() {
    return displaySessionFor(QProcessEnvironment::systemEnvironment());
}

}  // namespace pilo
