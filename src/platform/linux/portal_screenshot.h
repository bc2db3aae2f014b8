#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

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

// One request to the portal for a non-interactive screenshot of the whole desktop, sent at once
// and answered later on the thread the request lives on, which runs an event loop. It sets no
// time limit of its own: whoever waits for it decides how long. It keeps listening until the
// portal answers, so that the file of an answer nobody waits for any more still leaves the
// temporary folder, and deletes itself once it has answered.
class PortalScreenshotRequest final : public QObject {
    Q_OBJECT
  public:
    using Answered = std::function<void(PortalScreenshot)>;

    // `answered` is called once, on this object's thread and never before the constructor has
    // returned, unless the request is destroyed first.
    PortalScreenshotRequest(QDBusConnection bus, Answered answered, QObject* parent = nullptr);
    ~PortalScreenshotRequest() override;

  private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

  private:
    void listen(const QString& path);
    void finish(PortalScreenshot shot);

    QDBusConnection bus_;
    Answered answered_;
    QString requestPath_;
};

}  // namespace pilo
