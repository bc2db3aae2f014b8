#pragma once

namespace pilo {

// Starting the application when the user logs in. Main thread only.
class LoginItems {
  public:
    enum class Status {
        notRegistered,
        enabled,
        // Registered, but the desktop waits for the user to allow it.
        requiresApproval,
    };

    virtual ~LoginItems() = default;

    virtual Status status() const = 0;
    // Both throw Error with a description the user can read.
    virtual void registerMainApp() = 0;
    virtual void unregisterMainApp() = 0;
};

}  // namespace pilo
