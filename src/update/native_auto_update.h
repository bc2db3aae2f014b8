#pragma once

#include "platform/running_apps.h"
#include "update/native_release.h"
#include "update/native_update_plan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pilo {

class AlertPresenter;
class Clock;
class FileManager;
class RunningApps;
class Trash;
class Workspace;

// The points of an apply run where a process killed there must leave a complete installed bundle.
enum class ApplyStep {
    planChecked,
    readyMarked,
    locked,
    exchanged,
    committed,
    launched,
    confirmed,
    rollbackExchanged,
    rolledBack,
};

// Everything staging and the apply mode reach outside their own rules.
struct AutoUpdateEnvironment {
    // The running bundle; resolved before use.
    QString currentBundle;
    QString supportFolder;
    // The raw Ed25519 key bundles are signed with: the code-signature check uses it, never a key
    // or program from the bundle under check.
    QByteArray bundleSigningKey;
    FileManager& files;
    Trash& trash;
    RunningApps& runningApps;
    Workspace& workspace;
    AlertPresenter& alerts;
    Clock& clock;
    // Whether a process with that id exists; empty: NativeAutoUpdate::processExists.
    std::function<bool(qint32 pid)> processExists;
    // Called as an apply run passes each step; tests end the process there.
    std::function<void(ApplyStep)> onStep;
    // True once the application is ending: staging stops at its next step, ends the tool it runs
    // and removes what it made. Empty: never.
    std::function<bool()> cancelled;
};

// Who asked for an update to be staged: an update that was rolled back is only staged again when
// the user asks for it.
enum class UpdateOrigin { automatic, user };

// Staging a verified package next to the installed bundle, and the apply mode that swaps it in.
struct NativeAutoUpdate {
    NativeAutoUpdate() = delete;

    static const QString appName;
    static const QString bundleIdentifier;

    // Runs an external tool (an absolute path) to its end and returns its standard output;
    // standard error is discarded. Throws "无法准备更新，请重试。" unless it exits with status 0,
    // and the start error when it cannot start.
    static QByteArray run(const QString& tool, const QStringList& arguments);
    // The same, ending the tool and throwing once cancelled returns true (checked while it runs).
    static QByteArray run(const QString& tool, const QStringList& arguments,
                          const std::function<bool()>& cancelled);

    // The stand-ins of the disk-image, copy and signature tools, each with run's contract.
    // attach: extracts the image into the (empty) mount folder; detach: removes that folder.
    static void attach(const QString& image, const QString& mountFolder,
                       const std::function<bool()>& cancelled = {});
    static void detach(const QString& mountFolder, FileManager& files);
    // A copy that keeps modes, links and times, so the bundle's signature still holds.
    static void ditto(const QString& from, const QString& to);
    // The bundle's signature holds with the key and no link in it leads outside the bundle.
    static void codesign(const QString& bundle, const QByteArray& signingKey);

    // Fails with "更新应用身份或版本不符，已保留当前版本。" unless the bundle is this application
    // in exactly that version, then with codesign's error unless its signature holds.
    static void verifyApp(const QString& bundle, const QString& version,
                          const QByteArray& signingKey);

    // Stages the verified package: the new bundle next to the installed one, a copy of the
    // running one to apply from, and the plan. Returns the plan file's path. After a failure
    // nothing of the run is left. Throws GatewayError or the file system's error.
    static QString stage(const QString& image, const NativeRelease::File& file,
                         const QString& version, const QByteArray& envelope,
                         const QByteArray& publicKey, const QString& arch, UpdateOrigin origin,
                         const AutoUpdateEnvironment& environment);
    // Removes a staged update given its plan file; never fails.
    static void discard(const QString& planPath, FileManager& files);

    // The whole apply mode; returns the process's exit status.
    static qint32 apply(const QString& planPath, const AutoUpdateEnvironment& environment);
    // Swaps staged in for destination in one step, leaving the old bundle at backup; validate
    // refuses the staged bundle by throwing, and then nothing is moved.
    static void commit(const QString& staged, const QString& destination, const QString& backup,
                       const std::function<void(const QString&)>& validate,
                       const AutoUpdateEnvironment& environment);
    // Starts the bundle with the plan's argument; throws the start error or "无法打开墨舟。".
    static RunningApplication launch(const QString& bundle, const QString& planPath,
                                     const AutoUpdateEnvironment& environment);
    // Puts backup back at destination in one step; the bundle that failed is removed.
    static void rollback(const QString& destination, const QString& backup,
                         const AutoUpdateEnvironment& environment);
    // Hidden bundles an apply run killed on the way left next to the installed bundle (previous,
    // failed and update copies other than keep); the caller holds "installation.lock". An
    // installed bundle missing after a swap killed between its two renames is put back first.
    static void removeLeftovers(const QString& folder, const QString& keep, FileManager& files);

    // A signal-0 probe; ids below 1 name no single process.
    static bool processExists(qint32 pid);
    // The support folder's "updates" folder.
    static QString updatesFolder(const QString& supportFolder);
};

}  // namespace pilo
