/*
 * Finds the other running copies of this application through the platform's running-application
 * list, reads the hand-over arguments a launch carries, and brings an existing copy forward.
 * others underlies both legacyOthers and activateExisting. The process id passed with
 * "--pilo-installer-pid" lets legacyOthers leave out the installer that started this copy.
 */
#include "install/pilo_running_apps.h"

#include "platform/bundle.h"
#include "platform/distributed_notifications.h"
#include "platform/process_identity.h"
#include "platform/workspace.h"

#include <QRegularExpression>

namespace pilo {

const QStringList PiloRunningApps::bundleIDs = {QStringLiteral("com.pilo.zovizadud"),
                                                QStringLiteral("com.pilo.zovizadud.desktop")};
const QString PiloRunningApps::activateNotification =
    QStringLiteral("com.pilo.zovizadud.activate-existing");
const QString PiloRunningApps::screenshotNotification =
    QStringLiteral("com.pilo.zovizadud.screenshot-translation");
const QString PiloRunningApps::screenshotTranslationArgument =
    QStringLiteral("--screenshot-translation");
const QString PiloRunningApps::singleInstanceVersionKey =
    QStringLiteral("PiloSingleInstanceVersion");
const QString PiloRunningApps::installerPidArgument = QStringLiteral("--pilo-installer-pid");

std::vector<RunningApplication> PiloRunningApps::others(RunningApps& runningApps) {
    const qint64 self = currentProcessIdentifier();
    std::vector<RunningApplication> found;
    // Copies are gathered identifier by identifier, so those listed under the first identifier
    // come first; this process and terminated entries are skipped.
    for (const QString& identifier : bundleIDs) {
        for (RunningApplication& app : runningApps.runningApplications(identifier)) {
            if (app.processIdentifier != self && !runningApps.isTerminated(app)) {
                found.push_back(std::move(app));
            }
        }
    }
    return found;
}

std::optional<qint32> PiloRunningApps::installerProcessIdentifier(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(installerPidArgument);
    // A flag that is the last argument has no value and gives nothing; only the first occurrence
    // is read.
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    const QString& text = arguments[at + 1];
    // Signed decimal only: QString::toInt alone would also take spaces around the digits.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern allows any number of digits, so toInt's ok flag is still needed to reject values
    // beyond 32 bits, such as "4294967296".
    const qint32 value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

bool PiloRunningApps::requestsScreenshotTranslation(const QStringList& arguments) {
    return arguments.contains(screenshotTranslationArgument);
}

QStringList PiloRunningApps::handedOverArguments(const QStringList& arguments) {
    QStringList handed;
    if (requestsScreenshotTranslation(arguments)) handed << screenshotTranslationArgument;
    // Only "--smoke-text" and the single argument right after it are passed on; when the flag is
    // the last argument it is dropped.
    const QString smokeText = QStringLiteral("--smoke-text");
    if (const qsizetype at = arguments.indexOf(smokeText); at >= 0 && at + 1 < arguments.size()) {
        handed << smokeText << arguments.at(at + 1);
    }
    return handed;
}

std::vector<RunningApplication> PiloRunningApps::legacyOthers(RunningApps& runningApps,
                                                              const QStringList& arguments) {
    const std::optional<qint32> installer = installerProcessIdentifier(arguments);
    std::vector<RunningApplication> legacy;
    for (RunningApplication& app : others(runningApps)) {
        // The named installer is skipped whatever its bundle holds, and a copy whose bundle path
        // is unknown counts as legacy.
        if (installer && app.processIdentifier == *installer) continue;
        if (!app.bundlePath || !Bundle(*app.bundlePath).info().contains(singleInstanceVersionKey)) {
            legacy.push_back(std::move(app));
        }
    }
    return legacy;
}

void PiloRunningApps::activateExisting(RunningApps& runningApps,
                                       DistributedNotifications& notifications,
                                       Workspace& workspace) {
    // The notification goes out with the user's identifier before any lookup, so it is posted even
    // when others finds no copy.
    notifications.post(activateNotification, currentUserIdentifier());
    const std::vector<RunningApplication> running = others(runningApps);
    if (running.empty()) return;
    const RunningApplication& first = running.front();
    runningApps.activate(first);
    // Only the first copy found is brought forward, and the result of opening its bundle is not
    // checked.
    if (first.bundlePath) {
        workspace.openApplication(*first.bundlePath, OpenConfiguration{false, {}},
                                  [](const Result<RunningApplication>&) {});
    }
}

}  // namespace pilo
