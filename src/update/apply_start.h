#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace pilo {

// Starts the apply mode of a staged update from a background thread: the plan must belong to
// this process and this update, the staged bundle must be this application in that version;
// returns once the helper reports ready. Throws GatewayError with the message to show.
void startApplyMode(
    const QString& planPath, const QString& version, const QByteArray& envelope,
    const QByteArray& key, const QString& currentBundle,
    const std::function<void(const QString& bundle, const QString& version)>& verifyApp);

}  // namespace pilo
