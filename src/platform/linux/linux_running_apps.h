#pragma once

#include "platform/running_apps.h"

namespace pilo {

// Linux: the processes of this user in this desktop session (same session bus) whose
// executable is the main executable of an ".app" bundle naming the identifier, found in /proc.
// The process as the platform lists it, when it runs.
std::optional<RunningApplication> runningProcess(qint64 pid, std::optional<QString> bundlePath);

class LinuxRunningApps : public RunningApps {
  public:
    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) override;
    bool isTerminated(const RunningApplication& application) override;
    void terminate(const RunningApplication& application) override;
    // X11 lets no process raise another's windows reliably; the activation notification that
    // precedes every activation makes the copy raise itself.
    void activate(const RunningApplication&) override {}
    bool runsProgramFrom(const QString& folder) override;
};

}  // namespace pilo
