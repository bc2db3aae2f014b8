/*
 * Builds the application's NativeUpdater by filling an UpdaterEnvironment from the setup. The
 * transport comes from the bundle's server trust, and the release key is read from a bundle
 * resource each time it is asked for. Background work goes to a global utility dispatch queue, and
 * completions return through the setup's main context. Staging builds a fresh
 * AutoUpdateEnvironment for each call, and that environment shares one stopping flag with the
 * updater, so close() reaches a staging run already under way. The lambdas copy the setup's
 * strings and keys, but they hold `platform` by reference, so those services must outlive the
 * updater.
 */
#include "update/native_updater_setup.h"

#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/platform_services.h"
#include "service/server_trust.h"
#include "update/apply_start.h"
#include "update/native_auto_update.h"
#include "update/update_session.h"

#include <QFile>

#include <atomic>
#include <exception>

namespace pilo {

namespace {

// A ServerTrust that cannot be built throws a std::exception; this is caught and turned into an
// empty transport, which the environment treats as "never check".
std::shared_ptr<UpdateTransport> updateTransport(const Bundle& bundle) {
    try {
        return std::make_shared<HttpsUpdateTransport>(std::make_shared<ServerTrust>(bundle));
    } catch (const std::exception&) {
        return nullptr;  // no trust: the updater never checks
    }
}

// The release key the bundle ships, read when a release is checked.
std::function<std::optional<QByteArray>()> releaseKey(const Bundle& bundle) {
    // The resource path is looked up once, here; the file itself is opened again on every call of
    // the returned function.
    const std::optional<QString> keyPath =
        bundle.resourcePath(QStringLiteral("update-public"), QStringLiteral("der"));
    return [keyPath]() -> std::optional<QByteArray> {
        if (!keyPath) return std::nullopt;
        QFile file(*keyPath);
        // A missing resource and a file that cannot be opened both give nullopt.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    };
}

}  // namespace

std::unique_ptr<NativeUpdater> makeNativeUpdater(const NativeUpdaterSetup& setup,
                                                 UpdaterHost& host) {
    const QString supportFolder = setup.supportFolder;
    const QString arch = NativeRelease::buildArchitecture();
    const QString bundlePath = setup.bundle.path();
    const QByteArray signingKey = setup.bundleSigningKey;
    PlatformServices& platform = setup.platform;
    // Set when the updater closes: a staging run still going stops before the services go.
    const auto stopping = std::make_shared<std::atomic<bool>>(false);
    const auto autoUpdateEnvironment = [&platform, supportFolder, bundlePath, signingKey,
                                        stopping] {
        // `processExists` and `onStep` are left empty, so staging from this updater gets neither.
        return AutoUpdateEnvironment{
            .currentBundle = bundlePath,
            .supportFolder = supportFolder,
            .bundleSigningKey = signingKey,
            .files = platform.files,
            .trash = platform.trash,
            .runningApps = platform.runningApps,
            .workspace = platform.workspace,
            .alerts = platform.alerts,
            .clock = platform.clock,
            .processExists = {},
            .onStep = {},
            .cancelled = [stopping] { return stopping->load(); },
        };
    };
    QObject* mainContext = setup.mainContext;
    // `mainContext` is captured as a raw pointer, so the object must stay alive while completions
    // can still be posted to it.
    return std::make_unique<NativeUpdater>(
        UpdaterEnvironment{
            .supportFolder = supportFolder,
            .currentVersion = setup.bundle.infoString(QStringLiteral("CFBundleShortVersionString"))
                                  .value_or(QStringLiteral("0.0.0")),
            .arch = arch,
            .transport = updateTransport(setup.bundle),
            .releaseKey = releaseKey(setup.bundle),
            .clock = platform.clock,
            .background =
                [](std::function<void()> fn) {
                    dispatch::global(dispatch::Qos::utility).async(std::move(fn));
                },
            .toMain =
                [mainContext](std::function<void()> fn) {
                    dispatch::toMain(mainContext, std::move(fn));
                },
            .stage =
                [autoUpdateEnvironment, arch](const QString& image, const NativeRelease::File& file,
                                              const QString& version, const QByteArray& envelope,
                                              const QByteArray& key, UpdateOrigin origin) {
                    return NativeAutoUpdate::stage(image, file, version, envelope, key, arch,
                                                   origin, autoUpdateEnvironment());
                },
            .discard =
                [&platform](const QString& plan) {
                    NativeAutoUpdate::discard(plan, platform.files);
                },
            .startApply =
                [bundlePath, signingKey](const QString& plan, const QString& version,
                                         const QByteArray& envelope, const QByteArray& key) {
                    // Apply mode is given the running bundle's path and a check that calls
                    // NativeAutoUpdate::verifyApp with the bundle signing key on the staged app.
                    startApplyMode(plan, version, envelope, key, bundlePath,
                                   [signingKey](const QString& bundle, const QString& staged) {
                                       NativeAutoUpdate::verifyApp(bundle, staged, signingKey);
                                   });
                },
            .launchPlan = UpdateSession::launchPlan(setup.arguments),
            .processRunsFrom =
                [&platform](const QString& folder) {
                    // Whether a program runs from a folder is asked of the platform's running-apps
                    // service at each call.
                    return platform.runningApps.runsProgramFrom(folder);
                },
            .stopping = stopping,
        },
        host);
}

}  // namespace pilo
