#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_selection_session.h"
#include "screenshot/screenshot_selection_surface.h"

#include <vector>

namespace pilo::test {

// A selection surface without windows: it records what the session asks of it, and input is fed
// to the session directly by the test. The test keeps a pointer to it after handing it over;
// `onClose` outlives it, for tests that drop the session.
class FakeScreenshotSelectionSurface final : public ScreenshotSelectionSurface {
  public:
    void show(ScreenshotSelectionSession& session) override {
        ++shows;
        shownFor = &session;
    }
    void close() override {
        ++closes;
        if (closeCount) ++*closeCount;
    }
    void setSelection(const Rect& selection) override { selections.push_back(selection); }
    Point pointerLocation() const override { return pointer; }

    Point pointer;
    int shows = 0;
    int closes = 0;
    int* closeCount = nullptr;
    ScreenshotSelectionSession* shownFor = nullptr;
    // Every selection the session sent, in order.
    std::vector<Rect> selections;
};

}  // namespace pilo::test
