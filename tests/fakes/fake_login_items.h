#pragma once

#include "platform/error.h"
#include "platform/login_items.h"

#include <functional>
#include <optional>

namespace pilo::test {

// A login item service whose answers the test sets: what registering leads to, and failures.
class FakeLoginItems final : public LoginItems {
  public:
    Status current = Status::notRegistered;
    // What a successful registration leaves (enabled, or waiting for the user's approval).
    Status afterRegister = Status::enabled;
    std::optional<Error> registerError;
    std::optional<Error> unregisterError;
    int registrations = 0;
    int unregistrations = 0;
    // Told of every registration attempt, before it is answered.
    std::function<void()> onRegister;

    Status status() const override { return current; }
    void registerMainApp() override {
        ++registrations;
        if (onRegister) onRegister();
        if (registerError) throw *registerError;
        current = afterRegister;
    }
    void unregisterMainApp() override {
        ++unregistrations;
        if (unregisterError) throw *unregisterError;
        current = Status::notRegistered;
    }
};

}  // namespace pilo::test
