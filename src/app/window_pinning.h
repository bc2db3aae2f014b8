#pragma once

#include <functional>

namespace pilo {

class Bundle;
class TranslationWindow;
class UserDefaults;

// Keeping the translation window above other windows: the pinned choice (saved), whether the
// window also stands in front of the suite's other pinned windows, and the window level both
// make, applied to the window, its pin button and the panels that follow it.
class WindowPinning {
  public:
    struct Targets {
        std::function<TranslationWindow*()> window;   // none before it is built
        std::function<void(bool onTop)> panelsOnTop;  // the account and settings panels
        std::function<void()> activateInSuite;        // tells the siblings we came forward
    };

    WindowPinning(UserDefaults& defaults, const Bundle& bundle, Targets targets);

    bool pinned() const { return pinned_; }
    bool suiteFrontmost() const { return suiteFrontmost_; }
    // 0 normal, 3 floating (pinned), 4 pinned and in front of the suite's other pinned windows.
    int windowLevel() const;

    // The pin button: flips and saves the choice; a pinned window comes to the suite's front.
    void toggle();
    // The pin button's look and the window level, as the choice stands.
    void apply();
    void applyWindowLevel();
    // Ours comes in front of the suite's other pinned windows (only while pinned).
    void claimSuiteFront();
    // A sibling's pinned window stands in front now; ours stays pinned beneath it.
    void peerActivated();

  private:
    UserDefaults& defaults_;
    const Bundle& bundle_;
    Targets targets_;
    bool pinned_ = true;
    bool suiteFrontmost_ = false;
};

}  // namespace pilo
