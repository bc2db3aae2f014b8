#pragma once

namespace pilo {

class FoldFlight;

// The transparent, click-through panel the fold is drawn in, as the folding rules drive it.
class FoldTransitionView {
  public:
    virtual ~FoldTransitionView() = default;

    // Takes the picture of the window as it renders itself now, whatever stands over it on the
    // screen; false when there is none.
    virtual bool takeWindowSnapshot() = 0;
    // Shows the panel over the flight's frame, without taking the focus, and starts drawing the
    // flight from the picture just taken; whatever an earlier flight left is cleared first.
    virtual void play(const FoldFlight& flight) = 0;
    // Stops drawing, clears the indicators and hides the panel. Safe when nothing plays.
    virtual void tearDown() = 0;
};

}  // namespace pilo
