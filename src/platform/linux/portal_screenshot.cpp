#include "platform/linux/portal_screenshot.h"

#include "platform/linux/portal_answers.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUuid>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace pilo {

namespace {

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

PortalScreenshotRequest::PortalScreenshotRequest(QDBusConnection bus, Answered answered,
                                                 QObject* parent)
    : QObject(parent), bus_(std::move(bus)), answered_(std::move(answered)) {
    // Even a request that cannot be sent is answered later, never during its construction.
    const auto unavailable = [this] {
        QMetaObject::invokeMethod(
            this, [this] { finish({}); }, Qt::QueuedConnection);
    };
    if (!bus_.isConnected()) {
        unavailable();
        return;
    }
    const QString token =
        QStringLiteral("pilo") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Listening starts before the call: a fast portal may answer before the call returns.
    listen(portalRequestPath(bus_, token));
    if (requestPath_.isEmpty()) {
        unavailable();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kScreenshotPortalInterface, QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), false},
                        {QStringLiteral("interactive"), false}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // A fast portal's answer may have come first.
                if (!answered_) return;
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError()) {
                    finish({});
                    return;
                }
                // Older portals chose the request path themselves.
                const QString handle = reply.value().path();
                if (!handle.isEmpty() && handle != requestPath_) listen(handle);
            });
}

PortalScreenshotRequest::~PortalScreenshotRequest() {
    listen({});
}

void PortalScreenshotRequest::listen(const QString& path) {
    if (!requestPath_.isEmpty()) {
        bus_.disconnect(kPortalService, requestPath_, kPortalRequestInterface,
                        QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    }
    requestPath_.clear();
    if (path.isEmpty()) return;
    if (bus_.connect(kPortalService, path, kPortalRequestInterface, QStringLiteral("Response"),
                     this, SLOT(response(uint, QVariantMap)))) {
        requestPath_ = path;
    }
}

void PortalScreenshotRequest::response(uint code, const QVariantMap& results) {
    listen({});
    finish(readAnswer(code, results));
}

void PortalScreenshotRequest::finish(PortalScreenshot shot) {
    if (!answered_) return;
    // Once only, also when the call below ends this request.
    const Answered answered = std::exchange(answered_, nullptr);
    deleteLater();
    answered(std::move(shot));
}

}  // namespace pilo
