/*
 * Test doubles for the folding interfaces. Each one answers its reads from plain public fields
 * that a test sets directly. Each command becomes a field change plus a counter or a recorded
 * argument, so a test can drive the folding code and then assert on what it was told to do. The
 * window and the transition panel also take optional callbacks that run inside setFrame and
 * takeWindowSnapshot, so a test can look at other state at the exact moment of that call. Nothing
 * here checks the order of calls; tests read the recorded fields afterwards.
 */
#pragma once

// Stand-ins for the window, the handle panel, the application and the quick panel, recording
// what the folding rules make them do.

#include "folding/fold_flight.h"
#include "folding/fold_transition_view.h"
#include "folding/folded_handle_view.h"
#include "folding/folding_host.h"
#include "folding/folding_window.h"

#include <functional>
#include <optional>
#include <vector>

namespace pilo::test {

struct FakeFoldingWindow final : FoldingWindow {
    // Starts default-constructed. setFrame overwrites it, so frame() returns either the last frame
    // set or whatever a test stored here.
    Rect frameValue;
    bool visible = true;
    bool minimized = false;
    bool key = false;
    bool modal = false;
    bool liveResize = false;
    // Every frame set, with whether it was to be displayed.
    std::vector<std::pair<Rect, bool>> framesSet;
    int editorShown = 0;
    // Runs inside setFrame, as a window's own move notification would.
    std::function<void()> onSetFrame;

    Rect frame() const override { return frameValue; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    bool isKey() const override { return key; }
    bool hasSheetOrModal() const override { return modal; }
    bool isInLiveResize() const override { return liveResize; }
    // The frame is stored and recorded before onSetFrame runs, so the callback already reads the
    // new frame through frame().
    void setFrame(const Rect& frame, bool display) override {
        frameValue = frame;
        framesSet.emplace_back(frame, display);
        if (onSetFrame) onSetFrame();
    }
    // Hiding also clears key, so a test that reads key after a fold sees it lost.
    void orderOut() override {
        visible = false;
        key = false;
    }
    // Makes the window both visible and key again, and counts each expansion in editorShown.
    void showExpandedEditor() override {
        visible = true;
        key = true;
        ++editorShown;
    }
};

struct FakeHandleView final : FoldedHandleView {
    Rect frameValue;
    bool visible = false;
    bool dragging = false;
    bool underPointer = false;
    std::optional<DockEdge> appearance;
    bool highlighted = false;
    // Counts every highlight call, including those made by pullIn and pulseLink. A pull-in
    // followed by a pulse leaves highlightCalls at 2 and highlighted false.
    int highlightCalls = 0;

    Rect frame() const override { return frameValue; }
    bool isVisible() const override { return visible; }
    bool isDragging() const override { return dragging; }
    bool isUnderPointer() const override { return underPointer; }
    void setFrame(const Rect& frame) override { frameValue = frame; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    void setAppearance(std::optional<DockEdge> edge) override { appearance = edge; }
    void highlight(bool on) override {
        highlighted = on;
        ++highlightCalls;
    }
    // Separate counters let a test tell a pull-in from a pulse, even though both go through
    // highlight.
    int pullIns = 0;
    int pulseLinks = 0;
    void pullIn() override {
        highlight(true);
        ++pullIns;
    }
    void pulseLink() override {
        highlight(false);
        ++pulseLinks;
    }
};

struct FakeFoldingHost final : FoldingHost {
    bool autoFoldOn = true;
    bool busyOn = false;
    bool updateInstallingOn = false;
    bool screenshotOn = false;
    bool closePromptOn = false;
    bool settingsPanelOn = false;
    bool accountPanelOn = false;
    QString status;
    bool statusIsError = false;
    int frontClaims = 0;
    int screenshotCancels = 0;

    bool autoFold() const override { return autoFoldOn; }
    bool busy() const override { return busyOn; }
    bool updateInstalling() const override { return updateInstallingOn; }
    bool screenshotInProgress() const override { return screenshotOn; }
    bool closePromptVisible() const override { return closePromptOn; }
    bool settingsPanelVisible() const override { return settingsPanelOn; }
    bool accountPanelVisible() const override { return accountPanelOn; }
    // Keeps only the latest status and its error flag; earlier messages are overwritten.
    void setStatus(const QString& text, bool error) override {
        status = text;
        statusIsError = error;
    }
    // Both commands only count calls; they change none of the flags that the reads return.
    void claimSuiteFront() override { ++frontClaims; }
    void cancelScreenshot() override { ++screenshotCancels; }
};

struct FakeQuickPresence final : QuickPanelPresence {
    int updates = 0;
    int hides = 0;
    // Only a test sets this to true. hideQuickPanel clears it, and updateQuickPanel leaves it
    // alone.
    bool shown = false;
    Point lastMouse;

    // Ignores the time and the button state, counts each update and keeps only the last pointer
    // position.
    void updateQuickPanel(double /*now*/, Point mouse, bool /*buttonsDown*/) override {
        ++updates;
        lastMouse = mouse;
    }
    void hideQuickPanel() override {
        ++hides;
        shown = false;
    }
    bool isQuickPanelShown() const override { return shown; }
};

// The transition panel: whether it shows, and the flights it was given.
struct FakeFoldTransition final : FoldTransitionView {
    bool hasPicture = true;
    bool shown = false;
    std::vector<FoldFlight> flights;
    int tearDowns = 0;
    // Runs when the picture is taken, to see what the window looked like then.
    std::function<void()> onSnapshot;

    // onSnapshot runs before the result is returned, so it sees the window as it was when the
    // picture was taken. Setting hasPicture to false makes the snapshot report failure.
    bool takeWindowSnapshot() override {
        if (onSnapshot) onSnapshot();
        return hasPicture;
    }
    // Each flight is appended, so a fold and a later unfold leave two entries in that order.
    void play(const FoldFlight& flight) override {
        flights.push_back(flight);
        shown = true;
    }
    void tearDown() override {
        ++tearDowns;
        shown = false;
    }
};

}  // namespace pilo::test
