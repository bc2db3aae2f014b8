#pragma once

#include "platform/error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pilo {

class RunningApps;

struct OpenConfiguration {
    bool createsNewInstance = false;
    QStringList arguments;
};

// Starting applications from their bundles.
class Workspace {
  public:
    // The completion gets nothing on success, or the error; it may run on any thread.
    using OpenCompletion = std::function<void(std::optional<Error>)>;

    virtual ~Workspace() = default;
    virtual void openApplication(const QString& bundlePath, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
};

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
