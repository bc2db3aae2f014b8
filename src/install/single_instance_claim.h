#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

namespace pilo {

class AlertPresenter;
class AppInstanceLock;
class DistributedNotifications;
class RunningApps;
class Workspace;

struct SingleInstanceServices {
    RunningApps& runningApps;
    Workspace& workspace;
    DistributedNotifications& notifications;
    AlertPresenter& alerts;
};

// Takes "single-instance.lock" in the support folder (kept in instanceLock), hands over to a
// running copy when another one holds it or an older copy runs, and otherwise observes the
// activation notification of this user's later launches, calling onActivation until context
// is destroyed. False: the process must quit now.
bool claimSingleInstance(const QString& supportFolder, const QStringList& arguments,
                         SingleInstanceServices services,
                         std::shared_ptr<AppInstanceLock>& instanceLock, QObject* context,
                         std::function<void()> onActivation);

}  // namespace pilo
