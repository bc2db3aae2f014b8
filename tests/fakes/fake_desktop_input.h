#pragma once

#include "platform/desktop_input.h"

#include <functional>
#include <set>

namespace pilo::test {

// A desktop whose pointer, windows and settings the test sets. Window facts are kept per window;
// every window not mentioned is active, not minimised and not being resized.
class FakeDesktopInput final : public DesktopInput {
  public:
    PointerState pointerState;
    std::set<const QWindow*> inactive;
    std::set<const QWindow*> minimized;
    std::set<const QWindow*> resizing;
    bool hidden = false;
    bool reduceMotionOn = false;
    bool compositingOn = true;
    // Called on every pointer query, before it answers.
    std::function<void()> onPointer;
    mutable int pointerQueries = 0;

    PointerState pointer() const override {
        ++pointerQueries;
        if (onPointer) onPointer();
        return pointerState;
    }
    bool isActive(const QWindow* window) const override { return !inactive.contains(window); }
    bool isMinimized(const QWindow* window) const override { return minimized.contains(window); }
    bool isInLiveResize(const QWindow* window) const override { return resizing.contains(window); }
    bool applicationHidden() const override { return hidden; }
    void setApplicationHidden(bool value) override { hidden = value; }
    bool reduceMotion() const override { return reduceMotionOn; }
    bool compositing() const override { return compositingOn; }
};

}  // namespace pilo::test
