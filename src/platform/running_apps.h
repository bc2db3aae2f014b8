#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace pilo {

// One running application process as the platform lists it.
struct RunningApplication {
    qint64 processIdentifier = 0;
    // The bundle the process was started from, where it lies now.
    std::optional<QString> bundlePath;
    // Tells a process apart from a later one that reuses its id.
    quint64 launchTime = 0;
};

// The user's running applications.
class RunningApps {
  public:
    virtual ~RunningApps() = default;
    virtual std::vector<RunningApplication> runningApplications(
        const QString& bundleIdentifier) = 0;
    virtual bool isTerminated(const RunningApplication& application) = 0;
    // A polite request to quit, which the application may ignore.
    virtual void terminate(const RunningApplication& application) = 0;
    virtual void activate(const RunningApplication& application) = 0;
    // Whether a process runs a program from inside folder (as far as this user can see); safe on
    // any thread.
    virtual bool runsProgramFrom(const QString& folder) = 0;
};

}  // namespace pilo
