#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace pilo::finished_updates {

// What an update leaves in the updates folder once it is over, removed at a later launch. Each
// removal ignores errors: what stays is tried again next time.

// Apply folders (plan, markers and the copy of the application the apply mode ran from, as
// large as the application) that nothing will use again: the new version ran (start marker), the
// apply mode ended without its start (ready marker), or staging stopped before the apply mode
// took the plan (its process is gone, or was killed before the plan was written). Kept: the
// folder of launchPlan (the update this launch comes from, whose apply mode may still be
// watching), folders a process still runs from, one a staging run holds its lock on, and a staged
// one whose process still runs. `discard` removes a folder given its plan file.
void removeApplyFolders(const QString& updatesFolder, const QString& launchPlan,
                        const std::function<void(const QString& planPath)>& discard,
                        const std::function<bool(const QString& folder)>& processRunsFrom,
                        const std::function<bool(qint32 pid)>& processExists);

// Downloaded packages and unfinished downloads, except the package named keep (empty: none).
void removePackages(const QString& updatesFolder, const QString& keep);

}  // namespace pilo::finished_updates
