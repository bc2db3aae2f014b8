#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace pilo {

class AlertPresenter;
class Clock;
class FileManager;
class RunningApps;
class Trash;
class Workspace;

// Everything installation reaches outside its own rules.
struct InstallationEnvironment {
    QString systemApplications;  // "/Applications"
    QString home;
    QString supportFolder;
    QString currentBundle;   // the bundle of the running executable
    QString desktopEntries;  // the user's applications menu folder
    // The raw Ed25519 public key the application's bundle is signed with.
    QByteArray bundleSigningKey;
    FileManager& files;
    Trash& trash;
    RunningApps& runningApps;
    Workspace& workspace;
    AlertPresenter& alerts;
    Clock& clock;
    // Passed on to the installed copy when the launch is handed over to it.
    QStringList forwardedArguments = {};
};

// Places the running bundle at the installed location, retires older copies and hands the
// launch over to the installed copy.
struct PiloInstallation {
    PiloInstallation() = delete;

    using Validation = std::function<void(const QString& stagedBundle)>;

    static const QString appName;
    static const QString errorDomain;
    static const QString desktopEntryName;

    static QString userApplications(const InstallationEnvironment& environment);
    // The system folder's copy when one of this application is there, else the user's folder.
    static QString installedURL(const InstallationEnvironment& environment);
    static bool isPiloApp(const QString& path);
    // Equal after resolving symbolic links and standardising.
    static bool sameLocation(const QString& a, const QString& b);
    static QStringList legacyCopies(const QString& excluding,
                                    const InstallationEnvironment& environment);
    // Copies from into a stage next to at, validates it and swaps it in for at in one step; the
    // previous bundle goes to the Trash. Throws Error.
    static void replace(const QString& from, const QString& at, const Validation& validate,
                        FileManager& files, Trash& trash);
    // The bundle must be this application's and signed by signingKey (raw Ed25519). Throws the
    // corrupt-file error otherwise.
    static void validateStagedCopy(const QString& stagedBundle, QByteArrayView signingKey);
    // True: go on launching. False: quit now (the installed copy was started in this one's
    // place, or the user has been told why nothing happened). Hidden stages and backups that a
    // killed installation left are removed first, under "installation.lock".
    static bool prepareLaunch(InstallationEnvironment& environment);

    // Codes 1 (foreign item at the destination), 2 (destination not writable), 3 (another
    // copy still runs).
    static Error installError(int code);
};

}  // namespace pilo
