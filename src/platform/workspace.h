#pragma once

#include "platform/error.h"
#include "platform/running_apps.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pilo {

struct OpenConfiguration {
    bool createsNewInstance = false;
    QStringList arguments;
};

// Starting applications from their bundles.
class Workspace {
  public:
    // The completion gets the started (or, without a new instance, the running) application, or
    // the error; it may run on any thread.
    using OpenCompletion = std::function<void(Result<RunningApplication>)>;

    virtual ~Workspace() = default;
    virtual void openApplication(const QString& bundlePath, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
};

}  // namespace pilo
