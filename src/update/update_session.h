#pragma once

#include <QByteArray>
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
    // The file's content: none unless it is a JSON object of strings ("source" and "output"
    // missing read as empty).
    static std::optional<UpdateSession> decode(const QByteArray& json);

    // The plan after "--pilo-update-plan" among a launch's arguments; empty: none.
    static QString launchPlan(const QStringList& arguments);

    // At every launch: the text of an update's session file to put back, and with
    // "--pilo-update-plan <plan>" the start marker written when the plan names this very bundle
    // and version. The file is removed, except when such a start could not be confirmed: the
    // old version put back by the rollback still needs it.
    static std::optional<UpdateSession> restoreAtLaunch(const QStringList& arguments,
                                                        const QString& sessionPath,
                                                        const QString& bundlePath,
                                                        const QString& version);
};

}  // namespace pilo
