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

// Observes the activation notification of this user's later launches, then takes
// "single-instance.lock" in the support folder (kept in instanceLock). When another copy holds
// it or an older copy runs, stops observing and hands over to a running copy; otherwise keeps
// calling onActivation (and onScreenshotRequest for a later launch with the screenshot argument)
// until context is destroyed (a null context: for the whole process). A launch with that argument
// hands over by asking the running copy for a screenshot translation instead of bringing it
// forward. False: the process must quit now.
bool claimSingleInstance(const QString& supportFolder, const QStringList& arguments,
                         SingleInstanceServices services,
                         std::shared_ptr<AppInstanceLock>& instanceLock, QObject* context,
                         std::function<void()> onActivation,
                         std::function<void()> onScreenshotRequest = {});

}  // namespace pilo
