/*
 * Stages a copy of a bundle under a hidden upper-case UUID name beside its destination, validates
 * it, then swaps it in with replaceItem or a plain move. The constructor and destructor together
 * make sure a stage that was never swapped in does not outlive the object, and swapped_ is the
 * only state linking swapIn to the destructor. The static helpers run at a later launch:
 * restoreInterruptedSwap puts a half-swapped bundle back, then removeLeftovers deletes this user's
 * hidden stages and backups in the folder.
 */
#include "install/staged_bundle.h"

#include "install/pilo_installation.h"
#include "platform/error.h"
#include "platform/file_manager.h"
#include "platform/process_identity.h"
#include "platform/trash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <optional>

namespace pilo {

namespace {

const QString kStagePrefix = QStringLiteral(".pilo-stage-");
const QString kBackupPrefix = QStringLiteral(".pilo-backup-");

// Builds parent/prefix + UUID + ".app". The UUID is upper-cased because isHiddenName and
// restoreInterruptedSwap accept only upper-case hex, and a lower-case name would never be cleaned
// up.
QString hiddenName(const QString& parent, const QString& prefix) {
    return parent + QLatin1Char('/') + prefix +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".app");
}

// An empty destination passes. An existing item that is not this application stops the work with
// code 1 before anything is copied or replaced.
void throwIfForeign(const QString& at, FileManager& files) {
    if (files.itemExists(at) && !PiloInstallation::isPiloApp(at)) {
        throw PiloInstallation::installError(1);
    }
}

}  // namespace

StagedBundle::StagedBundle(const QString& from, const QString& at, const Validation& validate,
                           FileManager& files)
    : files_(files), at_(at) {
    // The parent folder is created first, so the stage, named in that same folder, has somewhere
    // to be copied.
    const QString parent = QFileInfo(at).absolutePath();
    files_.createFolder(parent);
    throwIfForeign(at_, files_);
    stage_ = hiddenName(parent, kStagePrefix);
    // The stage name is set before the copy, so removeStage can clear a partial copy when copyItem
    // or validate throws; the original error is then rethrown.
    try {
        files_.copyItem(from, stage_);
        validate(stage_);
    } catch (...) {
        removeStage();
        throw;
    }
}

StagedBundle::~StagedBundle() {
    // Once swapIn has moved the stage into place, removeStage is skipped.
    if (!swapped_) removeStage();
}

// This runs from the destructor and from the constructor's catch, so it must not throw. An Error
// is swallowed, and the hidden stage stays behind for removeLeftovers.
void StagedBundle::removeStage() noexcept {
    try {
        if (files_.itemExists(stage_)) files_.removeItem(stage_);
    } catch (const Error&) {
        // Left for the next launch to remove.
    }
}

void StagedBundle::swapIn(Trash& trash) {
    // Something else may have been put there while other copies were asked to quit.
    throwIfForeign(at_, files_);
    // With no bundle at the destination, a single move is enough. The parent folder is then synced
    // so the new name survives a crash.
    if (!files_.itemExists(at_)) {
        files_.moveItem(stage_, at_);
        swapped_ = true;
        files_.syncFolder(QFileInfo(at_).absolutePath());
        return;
    }
    // The backup is named in the destination's folder with the backup prefix. If the process dies
    // before the Trash step, leftovers finds it and restoreInterruptedSwap can bring it back.
    const QString backup = hiddenName(QFileInfo(at_).absolutePath(), kBackupPrefix);
    // Synced to the disk before the old copy goes to the Trash.
    replaceItem(files_, stage_, at_, backup);
    // This is set before the Trash step: if moveToTrash throws, the new bundle is already in place
    // and the destructor must leave it alone.
    swapped_ = true;
    trash.moveToTrash(backup);
}

bool StagedBundle::isHiddenName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A\\.pilo-(stage|backup)-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
        "\\.app\\z"));
    return pattern.match(name).hasMatch();
}

// Every entry is listed, hidden and system ones included. An entry counts only when its name has
// the hidden shape, it is not a link, and its owner id written in decimal equals
// currentUserIdentifier().
QStringList StagedBundle::leftovers(const QString& folder) {
    QStringList found;
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QString user = currentUserIdentifier();
    for (const QFileInfo& item : items) {
        // Another user's installation into a shared folder is none of ours.
        if (isHiddenName(item.fileName()) && !item.isSymLink() &&
            QString::number(item.ownerId()) == user) {
            found.append(item.filePath());
        }
    }
    return found;
}

// Accepts backup and previous names, and returns false at once when the destination exists.
// Example: two matching copies with change times 10 and 20 leave the one at 20 to be moved back.
// Any Error yields false.
bool StagedBundle::restoreInterruptedSwap(const QString& destination, FileManager& files) {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A\\.pilo-(backup|previous)-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
        "[0-9A-F]{12}\\.app\\z"));
    try {
        if (files.itemExists(destination)) return false;
        const QFileInfoList items =
            QDir(QFileInfo(destination).absolutePath())
                .entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        const QString user = currentUserIdentifier();
        std::optional<QFileInfo> latest;
        for (const QFileInfo& item : items) {
            if (!pattern.match(item.fileName()).hasMatch() || item.isSymLink() ||
                QString::number(item.ownerId()) != user ||
                !PiloInstallation::isPiloApp(item.absoluteFilePath())) {
                continue;
            }
            // A rename stamps the moved folder's change time: the latest is the one just moved
            // aside, older ones are leftovers of earlier runs.
            if (!latest || item.metadataChangeTime() > latest->metadataChangeTime()) latest = item;
        }
        if (!latest) return false;
        files.moveItem(latest->absoluteFilePath(), destination);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void StagedBundle::removeLeftovers(const QString& folder, FileManager& files) {
    // The restore runs first because the backup of a killed swap matches isHiddenName and would
    // otherwise be deleted as a leftover.
    restoreInterruptedSwap(folder + QLatin1Char('/') + PiloInstallation::appName, files);
    for (const QString& item : leftovers(folder)) {
        // A failed removal is skipped, so the remaining items are still tried.
        try {
            files.removeItem(item);
        } catch (const Error&) {
        }
    }
}

}  // namespace pilo
