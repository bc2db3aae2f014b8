#include "install/single_instance_claim.h"

#include "install/app_instance_lock.h"
#include "install/install_texts.h"
#include "install/pilo_running_apps.h"
#include "platform/alert_presenter.h"
#include "platform/distributed_notifications.h"
#include "platform/error.h"
#include "platform/process_identity.h"

#include <QObject>

namespace pilo {

bool claimSingleInstance(const QString& supportFolder, const QStringList& arguments,
                         SingleInstanceServices services,
                         std::shared_ptr<AppInstanceLock>& instanceLock, QObject* context,
                         std::function<void()> onActivation,
                         std::function<void()> onScreenshotRequest) {
    // Listening starts before the lock is taken: a later launch that finds the lock held posts
    // its request at once, and this copy must already be listening for it. A copy that does not
    // keep the lock stops listening with the observer's end.
    auto observer = std::make_unique<QObject>(context);
    services.notifications.addObserver(PiloRunningApps::activateNotification,
                                       currentUserIdentifier(), observer.get(),
                                       std::move(onActivation));
    if (onScreenshotRequest) {
        services.notifications.addObserver(PiloRunningApps::screenshotNotification,
                                           currentUserIdentifier(), observer.get(),
                                           std::move(onScreenshotRequest));
    }
    const auto handOver = [&services, &observer] {
        observer.reset();
        PiloRunningApps::activateExisting(services.runningApps, services.notifications,
                                          services.workspace);
        return false;
    };
    try {
        instanceLock = std::make_shared<AppInstanceLock>(supportFolder);
        if (!instanceLock->acquire()) {
            // The holder takes part in the instance lock, so it knows the screenshot request;
            // it hides its own windows for the capture, so nothing is brought forward.
            if (PiloRunningApps::requestsScreenshotTranslation(arguments)) {
                observer.reset();
                services.notifications.post(PiloRunningApps::screenshotNotification,
                                            currentUserIdentifier());
                return false;
            }
            // The holder runs in another desktop session of this user (another bus): nothing
            // here can bring it forward, so the user is told instead of seeing nothing happen.
            if (PiloRunningApps::others(services.runningApps).empty()) {
                observer.reset();
                services.alerts.showAlert(install_texts::kRunningElsewhereMessage,
                                          install_texts::kRunningElsewhereInformative);
                return false;
            }
            return handOver();
        }
    } catch (const Error& error) {
        observer.reset();
        services.alerts.showAlert(
            install_texts::kInstanceUnknownMessage,
            install_texts::kInstanceUnknownInformative + error.localizedDescription());
        return false;
    }
    if (!PiloRunningApps::legacyOthers(services.runningApps, arguments).empty()) {
        return handOver();
    }
    // Lives as long as the context from now on.
    observer.release();
    return true;
}

}  // namespace pilo
