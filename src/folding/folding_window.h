#pragma once

#include "platform/geometry.h"

namespace pilo {

// The translation window as folding sees it, in system coordinates. Its frame includes the
// title bar the desktop draws.
class FoldingWindow {
  public:
    virtual ~FoldingWindow() = default;

    virtual Rect frame() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    // It has the keyboard focus.
    virtual bool isKey() const = 0;
    // A dialog of ours waits for an answer.
    virtual bool hasSheetOrModal() const = 0;
    virtual bool isInLiveResize() const = 0;

    // Moves and resizes it; the move does not count as the user's. `display` false: a hidden
    // window stays hidden.
    virtual void setFrame(const Rect& frame, bool display) = 0;
    virtual void orderOut() = 0;
    // Shows it in front, focused, with the caret in the input.
    virtual void showExpandedEditor() = 0;
};

}  // namespace pilo
