#pragma once

#include <QString>

#include <functional>

namespace pilo::finished_updates {

// What an update leaves in the updates folder once it is over, removed at a later launch. Each
// removal ignores errors: what stays is tried again next time.

// Apply folders (plan, markers and the copy of the application the apply mode ran from, as
// large as the application) whose start marker shows that the new version ran. Kept: the folder
// of launchPlan (the update this launch comes from, whose apply mode may still be watching),
// folders a process still runs from, and every folder without a start marker (staging sweeps
// those it may). `discard` removes a folder given its plan file.
void removeApplyFolders(const QString& updatesFolder, const QString& launchPlan,
                        const std::function<void(const QString& planPath)>& discard,
                        const std::function<bool(const QString& folder)>& processRunsFrom);

// Downloaded packages and unfinished downloads, except the package named keep (empty: none).
void removePackages(const QString& updatesFolder, const QString& keep);

// Whether a process runs a program from inside folder (as far as this user can see).
bool processRunsFrom(const QString& folder);

}  // namespace pilo::finished_updates
