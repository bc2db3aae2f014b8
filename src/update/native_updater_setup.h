#pragma once

#include "update/native_updater.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pilo {

class Bundle;
struct PlatformServices;

// What the running application gives its updater.
struct NativeUpdaterSetup {
    const Bundle& bundle;
    QString supportFolder;
    // The launch's arguments: the update this launch comes from, if any.
    QStringList arguments;
    // The public key the installed bundles are signed with.
    QByteArray bundleSigningKey;
    PlatformServices& platform;
    // Completions from the background come back on this object's thread.
    QObject* mainContext;
};

// The updater of the running application: the service over pinned HTTPS, the release key the
// bundle ships, staging on a background queue, and the apply mode.
std::unique_ptr<NativeUpdater> makeNativeUpdater(const NativeUpdaterSetup& setup,
                                                 UpdaterHost& host);

}  // namespace pilo
