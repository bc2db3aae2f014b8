#include "platform/linux/portal_screenshot.h"

#include "platform/linux/portal_answers.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace pilo {

namespace {

class ResponseWaiter : public QObject {
    Q_OBJECT
  public:
    std::optional<uint> code;
    QVariantMap results;
    QEventLoop loop;

  public Q_SLOTS:
    void response(uint answer, const QVariantMap& values) {
        if (code) return;
        code = answer;
        results = values;
        loop.quit();
    }
};

bool isInTemporaryFolder(const QString& path) {
    const QString folder = QFileInfo(QDir::tempPath()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

PortalScreenshot readAnswer(uint code, const QVariantMap& results) {
    // 1: the user cancelled; 2: the desktop refused or failed.
    if (code != 0) return {PortalScreenshot::Outcome::refused, {}};
    const std::optional<QString> file = portalScreenshotFile(results);
    if (!file) return {PortalScreenshot::Outcome::unreadable, {}};
    const QString& path = *file;
    QImage image(path);
    // The portal saves a new file for every call: left in the temporary folder, they would pile
    // up there; anywhere else the user may want to keep it.
    if (isInTemporaryFolder(path)) QFile::remove(path);
    if (image.isNull()) return {PortalScreenshot::Outcome::unreadable, {}};
    return {PortalScreenshot::Outcome::image, std::move(image)};
}

}  // namespace

QString portalRequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

PortalScreenshot takePortalScreenshot(QDBusConnection bus, std::chrono::milliseconds limit) {
    if (!bus.isConnected()) return {};
    const QString token =
        QStringLiteral("pilo") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    ResponseWaiter waiter;
    // Listening starts before the call: a fast portal may answer before the call returns.
    QString requestPath = portalRequestPath(bus, token);
    const auto listen = [&](const QString& path) {
        return bus.connect(kPortalService, path, kPortalRequestInterface,
                           QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
    };
    if (!listen(requestPath)) return {};

    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kScreenshotPortalInterface, QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), false},
                        {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(limit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus.disconnect(kPortalService, requestPath, kPortalRequestInterface,
                       QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
        return {};
    }
    // Older portals chose the request path themselves.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != requestPath) {
        bus.disconnect(kPortalService, requestPath, kPortalRequestInterface,
                       QStringLiteral("Response"), &waiter, SLOT(response(uint, QVariantMap)));
        requestPath = handle;
        listen(requestPath);
    }
    if (!waiter.code) {
        QTimer::singleShot(limit, &waiter.loop, &QEventLoop::quit);
        waiter.loop.exec();
    }
    bus.disconnect(kPortalService, requestPath, kPortalRequestInterface, QStringLiteral("Response"),
                   &waiter, SLOT(response(uint, QVariantMap)));
    if (!waiter.code) return {PortalScreenshot::Outcome::timedOut, {}};
    return readAnswer(*waiter.code, waiter.results);
}

}  // namespace pilo

#include "portal_screenshot.moc"
