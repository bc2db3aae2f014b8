#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace pilo {

class FileManager;
class Trash;

// A verified copy of a bundle, staged under a hidden name next to the bundle it is to replace,
// then swapped in for it in one step. Until it is swapped in, the stage is removed when the
// object ends; a process killed on the way leaves hidden items that removeLeftovers clears.
class StagedBundle {
  public:
    using Validation = std::function<void(const QString& stagedBundle)>;

    // Copies from to a fresh ".pilo-stage-" name next to at and runs validate on it. Throws
    // Error: code 1 of PiloInstallation when something other than this application is at at,
    // else the copy's or the validation's error; nothing is left behind.
    StagedBundle(const QString& from, const QString& at, const Validation& validate,
                 FileManager& files);
    ~StagedBundle();
    StagedBundle(const StagedBundle&) = delete;
    StagedBundle& operator=(const StagedBundle&) = delete;

    // Puts the stage at the destination. A bundle already there is exchanged with the stage
    // atomically (by two renames where the file system has no exchange), renamed to a
    // ".pilo-backup-" name, synced to the disk and moved to the Trash. Throws Error: when the swap
    // fails the destination holds the bundle that was there; a failure of the Trash leaves the
    // new bundle in place.
    void swapIn(Trash& trash);

    const QString& path() const { return stage_; }

    // Whether name is one of the hidden names staging gives (".pilo-stage-" or ".pilo-backup-",
    // an upper-case UUID, ".app").
    static bool isHiddenName(const QString& name);
    // The hidden stages and backups of this user in the folder.
    static QStringList leftovers(const QString& folder);
    // Removes them; a caller holds "installation.lock", so no installation of this user is
    // using them. Failures are ignored: the next launch tries again. The installed bundle of the
    // folder is put back first (restoreInterruptedSwap).
    static void removeLeftovers(const QString& folder, FileManager& files);

    // A swap by two renames that was killed between them left the destination empty and the
    // bundle that was there under a hidden name (".pilo-backup-" of an installation,
    // ".pilo-previous-" of an update): this user's most recently renamed such copy of this
    // application goes back to destination. Returns whether one did. The caller holds
    // "installation.lock"; every removal of leftovers runs it first.
    static bool restoreInterruptedSwap(const QString& destination, FileManager& files);

  private:
    void removeStage() noexcept;

    FileManager& files_;
    QString at_;
    QString stage_;
    bool swapped_ = false;
};

}  // namespace pilo
