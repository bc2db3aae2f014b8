#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

#include <chrono>

namespace pilo {

// What the desktop's Screenshot portal answered.
struct PortalScreenshot {
    enum class Outcome {
        image,        // the whole desktop, in `image`
        refused,      // the user or the desktop said no
        unavailable,  // no portal, or it does not offer screenshots
        unreadable,   // the portal answered, but its file could not be read
        timedOut,
    };
    Outcome outcome = Outcome::unavailable;
    QImage image;
};

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kPortalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kScreenshotPortalInterface =
    QStringLiteral("org.freedesktop.portal.Screenshot");

// The request object a portal call with this token answers on, for the given connection.
QString portalRequestPath(const QDBusConnection& bus, const QString& token);

// Asks the portal for a non-interactive screenshot of the whole desktop and waits up to `limit`
// for its answer. Blocks the calling thread, which may be any thread. The image file the portal
// leaves is removed once read when it lies in the temporary folder.
PortalScreenshot takePortalScreenshot(QDBusConnection bus, std::chrono::milliseconds limit);

}  // namespace pilo
