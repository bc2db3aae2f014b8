#pragma once

#include "platform/workspace.h"

namespace pilo {

class RunningApps;

// Linux: starts the bundle's executable as a process of its own. Without createsNewInstance a
// copy of that bundle that already runs is left alone (the activation notification brings it
// forward) and nothing new starts.
class LinuxWorkspace : public Workspace {
  public:
    explicit LinuxWorkspace(RunningApps& runningApps) : runningApps_(runningApps) {}
    void openApplication(const QString& bundlePath, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;

  private:
    RunningApps& runningApps_;
};

}  // namespace pilo
