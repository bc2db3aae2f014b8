#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pilo {

// The user's text carried over the restart into a new version: "update-session.json".
struct UpdateSession {
    QString source;
    QString output;

    static QString path(const QString& supportFolder);
    // Compact JSON, atomically, then 0600. Throws Error.
    void write(const QString& path) const;
    // None when the file is missing or is not an object of strings.
    static std::optional<UpdateSession> read(const QString& path);

    // The plan after "--pilo-update-plan" among a launch's arguments; empty: none.
    static QString launchPlan(const QStringList& arguments);

    // At launch with "--pilo-update-plan <plan>": the text to put back (the file is removed),
    // and the start marker written when the plan names this very bundle and version. Without
    // the argument nothing happens.
    static std::optional<UpdateSession> restoreAtLaunch(const QStringList& arguments,
                                                        const QString& sessionPath,
                                                        const QString& bundlePath,
                                                        const QString& version);
};

}  // namespace pilo
