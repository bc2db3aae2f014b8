#pragma once

#include "platform/running_apps.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pilo {

class DistributedNotifications;
class Workspace;

// The other running copies of this application and the hand-over to one of them.
struct PiloRunningApps {
    PiloRunningApps() = delete;

    // The identifiers that count as this application, in this order.
    static const QStringList bundleIDs;
    static const QString activateNotification;
    // Asks this user's running copy to start a screenshot translation.
    static const QString screenshotNotification;
    // A launch with it starts a screenshot translation, in the running copy if there is one:
    // the command Wayland users bind in their desktop's keyboard settings.
    static const QString screenshotTranslationArgument;
    // Present in the Info.plist of every copy that takes part in the instance lock.
    static const QString singleInstanceVersionKey;
    static const QString installerPidArgument;

    // Running copies other than this process, by identifier in the order of bundleIDs.
    static std::vector<RunningApplication> others(RunningApps& runningApps);
    // Those of them whose bundle lacks the single-instance key (or cannot be read); the
    // installer named by "--pilo-installer-pid" in arguments is never one.
    static std::vector<RunningApplication> legacyOthers(RunningApps& runningApps,
                                                        const QStringList& arguments);
    // Tells this user's copies to come forward, then brings the first other copy forward.
    static void activateExisting(RunningApps& runningApps, DistributedNotifications& notifications,
                                 Workspace& workspace);

    // The process id after the first "--pilo-installer-pid", when it is a decimal 32-bit value.
    static std::optional<qint32> installerProcessIdentifier(const QStringList& arguments);
    static bool requestsScreenshotTranslation(const QStringList& arguments);
    // What the user asked of this launch, for the installed copy it hands over to: the
    // screenshot request, then "--smoke-text" with its text.
    static QStringList handedOverArguments(const QStringList& arguments);
};

}  // namespace pilo
