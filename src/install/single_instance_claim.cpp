#include "install/single_instance_claim.h"

#include "install/app_instance_lock.h"
#include "install/install_texts.h"
#include "install/pilo_running_apps.h"
#include "platform/alert_presenter.h"
#include "platform/distributed_notifications.h"
#include "platform/error.h"
#include "platform/process_identity.h"

namespace pilo {

bool claimSingleInstance(const QString& supportFolder, const QStringList& arguments,
                         SingleInstanceServices services,
                         std::shared_ptr<AppInstanceLock>& instanceLock, QObject* context,
                         std::function<void()> onActivation) {
    const auto handOver = [&services] {
        PiloRunningApps::activateExisting(services.runningApps, services.notifications,
                                          services.workspace);
        return false;
    };
    try {
        instanceLock = std::make_shared<AppInstanceLock>(supportFolder);
        if (!instanceLock->acquire()) return handOver();
    } catch (const Error& error) {
        services.alerts.showAlert(
            install_texts::kInstanceUnknownMessage,
            install_texts::kInstanceUnknownInformative + error.localizedDescription());
        return false;
    }
    if (!PiloRunningApps::legacyOthers(services.runningApps, arguments).empty()) {
        return handOver();
    }
    services.notifications.addObserver(PiloRunningApps::activateNotification,
                                       currentUserIdentifier(), context, std::move(onActivation));
    return true;
}

}  // namespace pilo
