/*
 * Drives the first steps of a launch. prepareInstallationAndInstance lets installation placement
 * decide whether this process goes on, then passes the support folder, the arguments, the platform
 * services, the instanceLock_ slot and two callbacks for later launches to claimSingleInstance.
 * Requests from later launches that arrive too early are kept in two pending flags. The host calls
 * replayDuplicateActivation once a window exists and replayScreenshotRequest once the launch is
 * done, and each runs its remembered request.
 */
#include "install/instance_controller.h"

#include "codesign_public_key.h"
#include "install/app_instance_lock.h"
#include "install/pilo_installation.h"
#include "install/pilo_running_apps.h"
#include "install/single_instance_claim.h"
#include "platform/dispatch.h"
#include "platform/platform_services.h"

namespace pilo {

// pendingScreenshotRequest_ starts from this launch's own arguments, so replayScreenshotRequest
// serves it the same way as a request forwarded by a later launch.
InstanceController::InstanceController(PlatformServices& platform, InstanceLocations locations,
                                       QStringList arguments, InstanceHost& host, QObject* parent)
    : QObject(parent),
      platform_(platform),
      locations_(std::move(locations)),
      arguments_(std::move(arguments)),
      host_(host),
      pendingScreenshotRequest_(PiloRunningApps::requestsScreenshotTranslation(arguments_)) {}

InstanceController::~InstanceController() = default;

bool InstanceController::prepareInstallationAndInstance() {
    InstallationEnvironment installation{
        .systemApplications = locations_.systemApplications,
        .home = locations_.home,
        .supportFolder = locations_.supportFolder,
        .currentBundle = locations_.bundlePath,
        .desktopEntries = locations_.desktopEntries,
        .bundleSigningKey = bundleSigningPublicKey().toByteArray(),
        .files = platform_.files,
        .trash = platform_.trash,
        .runningApps = platform_.runningApps,
        .workspace = platform_.workspace,
        .alerts = platform_.alerts,
        .clock = platform_.clock,
        // The installed copy does what this launch was asked for.
        .forwardedArguments = PiloRunningApps::handedOverArguments(arguments_),
    };
    // When preparation returns false the process must quit, and the single-instance claim is never
    // attempted.
    if (!PiloInstallation::prepareLaunch(installation)) return false;

    return claimSingleInstance(
        locations_.supportFolder, arguments_,
        {platform_.runningApps, platform_.workspace, platform_.notifications, platform_.alerts},
        instanceLock_, this, dispatch::bound(this, [this] { activateFromDuplicate(); }),
        dispatch::bound(this, [this] { screenshotFromDuplicate(); }));
}

void InstanceController::activateFromDuplicate() {
    if (!host_.hasWindow()) {
        pendingDuplicateActivation_ = true;
        return;
    }
    pendingDuplicateActivation_ = false;
    // There is no application-wide hidden state here: the reopen rule shows, raises and
    // activates the window.
    host_.applyReopenRule();
}

void InstanceController::replayDuplicateActivation() {
    if (pendingDuplicateActivation_) activateFromDuplicate();
}

void InstanceController::screenshotFromDuplicate() {
    // Before the launch is done there is no window to hide and restore, and no service client.
    if (!launchDone_ || !host_.hasWindow()) {
        // The flag is cleared only when the translation actually begins, so several early requests
        // lead to one translation.
        pendingScreenshotRequest_ = true;
        return;
    }
    pendingScreenshotRequest_ = false;
    host_.beginScreenshotTranslation();
}

void InstanceController::replayScreenshotRequest() {
    launchDone_ = true;
    if (pendingScreenshotRequest_) screenshotFromDuplicate();
}

}  // namespace pilo
