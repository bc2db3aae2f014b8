// The folding rules on a fake clock, fake screens and a fake desktop: when the window folds,
// where the handle goes, how it unfolds, snaps and survives display changes.
#include "folding/auto_collapse_controller.h"

#include "fakes/fake_platform.h"
#include "fakes/geometry_printing.h"
#include "folding/folding_doubles.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// Builds a screen from its full frame, its visible part and a name, with the third field always 1.
// Coordinates here grow upward. On the default screen the visible frame is 0, 0, 1920, 1055, and
// the expected numbers below rely on that.
ScreenDescription screen(const Rect& frame, const Rect& visible, const char* name) {
    return {frame, visible, 1, QString::fromUtf8(name)};
}

// Members are built in declaration order. The temporary directory therefore exists before the
// platform and the defaults take paths inside it. The controller is declared last, so the fakes it
// holds references to are already built. Each test gets its own directory, so no handle place
// carries over from another test.
class AutoCollapse : public ::testing::Test {
  protected:
    // The window's right side, 1286 + 570 = 1856, is 64 short of 1920. Its middle is 461 + 79 =
    // 540.
    AutoCollapse() {
        // Where the window opens at launch: 64 from the right, vertically centred.
        window.frameValue = Rect(1286, 461, 570, 158);
        // Another application has the focus and the pointer is elsewhere.
        platform.desktop.pointerState = {{10, 10}, false};
        // The frame and pointer are set before this call, so the controller starts from them. The
        // idle count in every test runs from here.
        controller.windowDidBuild();
    }

    // Advances the fake clock. The controller's poll fires inside this call in 100 ms steps, as
    // the poll test counts, so 2900 ms is 29 ticks.
    void wait(std::chrono::milliseconds time) { platform.clock.advance(time); }
    std::optional<QString> stored(const QString& key) const { return defaults.string(key); }

    QTemporaryDir dir;
    test::FakePlatform platform{dir.path() + QStringLiteral("/trash")};
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    test::FakeFoldingWindow window;
    test::FakeHandleView handle;
    test::FakeFoldingHost host;
    test::FakeQuickPresence quick;
    // Takes the services, the defaults and each fake by reference. Tests change the fakes' fields
    // directly, and the controller reads them on its next tick.
    AutoCollapseController controller{platform.services, defaults, host, window, handle, quick};
};

// The right side is the nearest, so the strip goes there. It is 26 wide at x 1920 − 26 = 1894 and
// centred on the window's middle at y 540 − 32 = 508.
TEST_F(AutoCollapse, AnIdleWindowFoldsAfterThreeSecondsIntoAStripOnItsNearestEdge) {
    // Just short of the three-second idle period.
    wait(2900ms);
    EXPECT_FALSE(controller.isFolded());
    EXPECT_TRUE(window.visible);
    // 3200 ms in all, the first tick past three seconds.
    wait(300ms);
    ASSERT_TRUE(controller.isFolded());
    EXPECT_EQ(controller.collapseState(), AutoCollapseState::edgeCollapsed);
    EXPECT_EQ(controller.dockEdge(), DockEdge::right);
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(handle.visible);
    EXPECT_EQ(handle.appearance, DockEdge::right);
    EXPECT_EQ(handle.frameValue, Rect(1894, 508, 26, 64));
    // The frame to restore on unfolding is the window's frame at the moment it folded.
    EXPECT_EQ(controller.expandedFrame(), Rect(1286, 461, 570, 158));
    // Stored as {{x, y}, {w, h}}, the form the remembered-handle test writes back.
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleFrame),
              QStringLiteral("{{1894, 508}, {26, 64}}"));
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleEdge), QStringLiteral("right"));
    EXPECT_EQ(controller.idleSince(), std::nullopt);
}

// Each activity starts two seconds into an idle period. It blocks folding while it lasts, and the
// count restarts from zero when it ends.
TEST_F(AutoCollapse, AnythingGoingOnKeepsTheWindowOpenAndTheCountStartsOverWhenItEnds) {
    // Each entry switches one condition on with true and off with false. Several invert a field
    // because their "on" means that field is false, such as auto-fold off or the window not shown.
    const struct {
        const char* name;
        std::function<void(bool)> set;
    } activities[] = {
        {"auto-fold switched off", [&](bool on) { host.autoFoldOn = !on; }},
        {"an update installing", [&](bool on) { host.updateInstallingOn = on; }},
        {"a translation running", [&](bool on) { host.busyOn = on; }},
        {"a screenshot translation", [&](bool on) { host.screenshotOn = on; }},
        {"the close prompt", [&](bool on) { host.closePromptOn = on; }},
        {"the application hidden", [&](bool on) { platform.desktop.hidden = on; }},
        {"the window minimised", [&](bool on) { window.minimized = on; }},
        {"the window not shown", [&](bool on) { window.visible = !on; }},
        {"the window focused", [&](bool on) { window.key = on; }},
        {"a dialog waiting", [&](bool on) { window.modal = on; }},
        {"the settings panel", [&](bool on) { host.settingsPanelOn = on; }},
        {"the account panel", [&](bool on) { host.accountPanelOn = on; }},
        {"a menu open", [&](bool on) { controller.menuTrackingChanged(on); }},
        {"a mouse button held anywhere",
         [&](bool on) { platform.desktop.pointerState.buttonsDown = on; }},
        {"the window being resized", [&](bool on) { window.liveResize = on; }},
        {"the pointer resting on the window",
         [&](bool on) {
             // 1300, 500 lies inside the window, which spans 1286..1856 across and 461..619 up;
             // 10, 10 lies outside it.
             platform.desktop.pointerState.location = on ? Point{1300, 500} : Point{10, 10};
         }},
    };
    for (const auto& activity : activities) {
        SCOPED_TRACE(activity.name);
        // If the count resumed instead of restarting, one more second after the activity would
        // fold the window.
        wait(2000ms);  // most of an idle period
        activity.set(true);
        wait(10s);
        EXPECT_FALSE(controller.isFolded());
        EXPECT_EQ(controller.idleSince(), std::nullopt);
        activity.set(false);
        // Only 2900 ms have passed since the activity ended, so the earlier two seconds were
        // dropped.
        wait(2900ms);
        EXPECT_FALSE(controller.isFolded()) << "the count started over";
        wait(300ms);
        EXPECT_TRUE(controller.isFolded());
        // Unfolding gives the window the focus, as the unfolding test checks, so the focus is
        // cleared here. Without this, the next pass would start already blocked by "the window
        // focused".
        controller.expandWindow();
        window.key = false;
    }
}

// 2500 ms are counted, then a button is held for 100 ms. The fold then needs three full seconds
// from the release: still open after 2900 ms, folded after 3200 ms.
TEST_F(AutoCollapse, AClickElsewhereRestartsTheCountOnRelease) {
    wait(2500ms);
    platform.desktop.pointerState.buttonsDown = true;
    wait(100ms);
    platform.desktop.pointerState.buttonsDown = false;
    wait(2900ms);
    EXPECT_FALSE(controller.isFolded());
    wait(300ms);
    EXPECT_TRUE(controller.isFolded());
}

// force lets the fold past the focus, and allowBusy also lets it past a running translation.
// Neither gets past an update, a screenshot translation, a minimised or unshown window, or either
// panel.
TEST_F(AutoCollapse, FoldingIsRefusedSilentlyWhileSomethingElseHoldsTheWindow) {
    const struct {
        const char* name;
        std::function<void(bool)> set;
        bool force;
        bool allowBusy;
        bool folds;
    } cases[] = {
        {"nothing in the way", [](bool) {}, false, false, true},
        {"an update installing", [&](bool on) { host.updateInstallingOn = on; }, true, true, false},
        {"a screenshot translation", [&](bool on) { host.screenshotOn = on; }, true, true, false},
        {"busy", [&](bool on) { host.busyOn = on; }, true, false, false},
        {"busy, closing to the background", [&](bool on) { host.busyOn = on; }, true, true, true},
        {"focused", [&](bool on) { window.key = on; }, false, false, false},
        {"focused, by the button", [&](bool on) { window.key = on; }, true, false, true},
        {"minimised", [&](bool on) { window.minimized = on; }, true, true, false},
        {"not shown", [&](bool on) { window.visible = !on; }, true, true, false},
        {"the settings panel", [&](bool on) { host.settingsPanelOn = on; }, true, true, false},
        {"the account panel", [&](bool on) { host.accountPanelOn = on; }, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        controller.collapseWindow(c.force, c.allowBusy);
        EXPECT_EQ(controller.isFolded(), c.folds);
        EXPECT_EQ(handle.visible, c.folds);
        EXPECT_EQ(host.status, QString()) << "refusals say nothing";
        c.set(false);
        // Resets between cases: unfolds, then clears the focus that unfolding gives.
        controller.expandWindow();
        window.key = false;
    }
    controller.collapseWindow(true, true);
    const Rect handleFrame = handle.frameValue;
    controller.collapseWindow(true, true);
    EXPECT_EQ(handle.frameValue, handleFrame) << "folding a folded window changes nothing";
}

// manuallyCollapse folds even a focused window. While a translation runs it refuses and sets an
// error status, unlike the silent refusals of collapseWindow.
TEST_F(AutoCollapse, TheCollapseButtonFoldsAFocusedWindowButNotDuringATranslation) {
    window.key = true;
    host.busyOn = true;
    controller.manuallyCollapse();
    EXPECT_FALSE(controller.isFolded());
    EXPECT_EQ(host.status, QStringLiteral("翻译完成后才能收起。"));
    EXPECT_TRUE(host.statusIsError);
    host.busyOn = false;
    controller.manuallyCollapse();
    EXPECT_TRUE(controller.isFolded());
}

// First folds with nothing stored, measured against the visible frame. Case one: the right side at
// 1910 is 10 away and the others are 300 away; the strip sits at 300 + 227.5 − 32 = 495.5, so half
// pixels stay. Case two: centring would give 1035.5, which is above 1055 − 64 = 991, so the strip
// is held at 991. Ties go left before right, and right before bottom. A bottom handle is an 80 ×
// 22 strip at x 600 + 285 − 40 = 845.
TEST_F(AutoCollapse, TheFirstHandleLandsOnTheNearestEdgeCentredOnTheWindowAndInsideTheScreen) {
    const struct {
        const char* name;
        Rect window;
        DockEdge edge;
        Rect handle;
    } cases[] = {
        {"10 from the right, 300 from the others",
         {300, 300, 1610, 455},
         DockEdge::right,
         {1894, 495.5, 26, 64}},
        {"right edge near the top: held inside",
         {1290, 1000, 620, 135},
         DockEdge::right,
         {1894, 991, 26, 64}},
        {"touching left and top: left wins", {0, 897, 570, 158}, DockEdge::left, {0, 944, 26, 64}},
        {"touching bottom and right: right wins",
         {1350, 0, 570, 158},
         DockEdge::right,
         {1894, 47, 26, 64}},
        {"closest to the bottom", {600, 5, 570, 158}, DockEdge::bottom, {845, 0, 80, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case becomes a first fold rather than reusing the previous case's handle.
        defaults.remove(defaultsKeys::kCollapseHandleFrame);
        window.frameValue = c.window;
        // force makes the fold happen at once, without waiting for idle.
        controller.collapseWindow(true, false);
        EXPECT_EQ(controller.dockEdge(), c.edge);
        EXPECT_EQ(handle.frameValue, c.handle);
        EXPECT_EQ(stored(defaultsKeys::kCollapseHandleFrame), rectString(c.handle));
        controller.expandWindow();
    }
}

// An empty or unknown edge gives a free 48 × 48 icon, and a known edge gives a strip. A frame past
// the visible area is pulled in to 1920 − 48 = 1872 and 1055 − 48 = 1007. A zero-size frame is
// dropped along with its edge, and the handle is placed as on a first fold.
TEST_F(AutoCollapse, ARememberedHandleIsUsedAndAnUnusableOneIsIgnored) {
    const struct {
        const char* name;
        const char* frame;
        const char* edge;
        AutoCollapseState state;
        Rect handle;
    } cases[] = {
        {"a free icon",
         "{{100, 200}, {48, 48}}",
         "",
         AutoCollapseState::collapsed,
         {100, 200, 48, 48}},
        {"a strip on the top edge",
         "{{400, 1033}, {80, 22}}",
         "top",
         AutoCollapseState::edgeCollapsed,
         {400, 1033, 80, 22}},
        {"an unknown edge: a free icon",
         "{{100, 200}, {48, 48}}",
         "middle",
         AutoCollapseState::collapsed,
         {100, 200, 48, 48}},
        {"partly off the screen: pulled in",
         "{{1900, 1040}, {48, 48}}",
         "",
         AutoCollapseState::collapsed,
         {1872, 1007, 48, 48}},
        {"zero size: as if nothing was stored",
         "{{100, 200}, {0, 0}}",
         "left",
         AutoCollapseState::edgeCollapsed,
         {1894, 508, 26, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setString(defaultsKeys::kCollapseHandleFrame, QString::fromUtf8(c.frame));
        defaults.setString(defaultsKeys::kCollapseHandleEdge, QString::fromUtf8(c.edge));
        window.frameValue = Rect(1286, 461, 570, 158);
        controller.collapseWindow(true, false);
        EXPECT_EQ(controller.collapseState(), c.state);
        EXPECT_EQ(handle.frameValue, c.handle);
        // What is written back is the adjusted frame, not the stored string.
        EXPECT_EQ(stored(defaultsKeys::kCollapseHandleFrame), rectString(c.handle));
        controller.expandWindow();
    }
}

// On a 1440 × 900 screen the window at x 0 folds left, to y 300 + 100 − 32 = 368. Unfolding puts
// the window 64 in from that edge at its old height. It also restores the focus, shows the editor
// once, hides the handle and the quick panel, and asks the host to bring the application forward.
TEST_F(AutoCollapse, UnfoldingPutsTheWindowBesideTheHandleClearOfTheEdgeWithTheFocus) {
    platform.screens.descriptions = {screen({0, 0, 1440, 900}, {0, 0, 1440, 875}, "primary")};
    window.frameValue = Rect(0, 300, 600, 200);
    controller.collapseWindow(true, false);
    ASSERT_EQ(controller.dockEdge(), DockEdge::left);
    ASSERT_EQ(handle.frameValue, Rect(0, 368, 26, 64));

    // Only an increase is checked, so any number of further claims passes.
    const int claims = host.frontClaims;
    controller.expandWindow();
    EXPECT_FALSE(controller.isFolded());
    EXPECT_EQ(window.frameValue, Rect(64, 300, 600, 200));
    // Set with true here; the hidden moves in later tests use false.
    EXPECT_EQ(window.framesSet.back(), std::make_pair(Rect(64, 300, 600, 200), true));
    EXPECT_EQ(controller.expandedFrame(), Rect(64, 300, 600, 200));
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.key);
    EXPECT_EQ(window.editorShown, 1);
    EXPECT_FALSE(handle.visible);
    EXPECT_GT(host.frontClaims, claims);
    EXPECT_EQ(controller.dockEdge(), DockEdge::left) << "kept while expanded";
    EXPECT_GT(quick.hides, 0);
}

// A window let go 18 from an edge is pulled onto it and takes that edge; at 19 it stays put with
// no edge. In the top case the top is at 1055 − 18 and ends at 1055 − 158 = 897. Ties go left over
// bottom, and bottom over top.
TEST_F(AutoCollapse, AWindowLetGoNearAnEdgeIsPulledFlushAgainstIt) {
    const struct {
        const char* name;
        Rect moved;
        std::optional<DockEdge> edge;
        Rect after;
    } cases[] = {
        {"18 from the left", {18, 400, 570, 158}, DockEdge::left, {0, 400, 570, 158}},
        {"19 from the left", {19, 400, 570, 158}, std::nullopt, {19, 400, 570, 158}},
        {"18 from the top", {700, 1055 - 158 - 18, 570, 158}, DockEdge::top, {700, 897, 570, 158}},
        {"touching left and bottom: left", {0, 0, 570, 158}, DockEdge::left, {0, 0, 570, 158}},
        {"5 from the bottom, 5 from the top: bottom",
         {700, 5, 570, 1045},
         DockEdge::bottom,
         {700, 0, 570, 1045}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the focus, the idle fold cannot happen during the waits, so only the snap moves the
        // frame.
        window.key = true;  // the user is with the window
        window.frameValue = c.moved;
        // Only marks the snap as pending; a later tick applies it.
        controller.windowDidMoveOrResize();
        EXPECT_TRUE(controller.pendingEdgeSnap());
        platform.desktop.pointerState.buttonsDown = true;
        wait(300ms);
        EXPECT_EQ(window.frameValue, c.moved) << "not while the button is held";
        platform.desktop.pointerState.buttonsDown = false;
        // One tick after the release, the snap is applied and the pending flag is cleared.
        wait(100ms);
        EXPECT_FALSE(controller.pendingEdgeSnap());
        EXPECT_EQ(window.frameValue, c.after);
        EXPECT_EQ(controller.dockEdge(), c.edge);
        // The snapped frame also becomes the frame to restore.
        EXPECT_EQ(controller.expandedFrame(), c.after);
    }
}

// The side screen spans x 1920..3360 and has a visible height of 875. The window's right side at
// 3300 is 60 from that screen's edge. The strip goes to 3360 − 26 = 3334, at y 300 + 50 − 32 =
// 318.
TEST_F(AutoCollapse, ADisplayRemovedWhileFoldedOnItBringsWindowAndHandleToTheRemainingOne) {
    platform.screens.descriptions = {screen({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "primary"),
                                     screen({1920, 0, 1440, 900}, {1920, 0, 1440, 875}, "side")};
    controller.screensDidChange();
    window.frameValue = Rect(2800, 300, 500, 100);
    controller.collapseWindow(true, false);
    ASSERT_EQ(handle.frameValue, Rect(3334, 318, 26, 64));
    const auto storedFrame = stored(defaultsKeys::kCollapseHandleFrame);

    platform.screens.descriptions.pop_back();
    const int cancelsBefore = host.screenshotCancels;
    // Refits both the hidden window and the handle onto the remaining screen, and ends a
    // screenshot run.
    controller.screensDidChange();
    EXPECT_EQ(host.screenshotCancels, cancelsBefore + 1) << "a screenshot run ends";
    EXPECT_TRUE(controller.isFolded());
    // The refit window is 570 × 135 with its right side at 1920. The handle is centred on it at
    // 300 + 67.5 − 32 = 335.5.
    EXPECT_EQ(controller.expandedFrame(), Rect(1350, 300, 570, 135));
    EXPECT_EQ(window.framesSet.back(), std::make_pair(Rect(1350, 300, 570, 135), false));
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(controller.dockEdge(), DockEdge::right);
    EXPECT_EQ(handle.frameValue, Rect(1894, 335.5, 26, 64));
    EXPECT_TRUE(handle.visible);
    // The refit place is not stored, so the place from the removed screen stays remembered.
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleFrame), storedFrame) << "not remembered";

    // The same configuration reported again changes nothing.
    const std::size_t framesSet = window.framesSet.size();
    controller.screensDidChange();
    EXPECT_EQ(window.framesSet.size(), framesSet);
    EXPECT_EQ(host.screenshotCancels, cancelsBefore + 1);
}

// 1350 + 570 = 1920 touches the right side, so the tick gives the window the right edge. On a
// 1600-wide screen it moves to 1600 − 570 = 1030, keeps y 200, and loses the edge.
TEST_F(AutoCollapse, ADisplayChangeWhileExpandedRefitsTheWindowAndForgetsTheEdge) {
    window.frameValue = Rect(1350, 200, 570, 158);
    window.key = true;
    controller.windowDidMoveOrResize();
    wait(100ms);
    ASSERT_EQ(controller.dockEdge(), DockEdge::right);
    platform.screens.descriptions = {screen({0, 0, 1600, 900}, {0, 0, 1600, 875}, "primary")};
    controller.screensDidChange();
    EXPECT_EQ(window.frameValue, Rect(1030, 200, 570, 158));
    EXPECT_EQ(window.framesSet.back().second, true);
    EXPECT_EQ(controller.dockEdge(), std::nullopt);
}

// The window at −1400 is 40 from the left screen's edge at −1440. It folds to a left strip at y
// 300 + 100 − 32 = 368, stored with its negative x, and unfolds 64 in at −1376.
TEST_F(AutoCollapse, FoldingAndUnfoldingOnAScreenLeftOfThePrimary) {
    platform.screens.descriptions = {screen({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "primary"),
                                     screen({-1440, 0, 1440, 900}, {-1440, 0, 1440, 875}, "left")};
    controller.screensDidChange();
    window.frameValue = Rect(-1400, 300, 600, 200);
    controller.collapseWindow(true, false);
    EXPECT_EQ(controller.dockEdge(), DockEdge::left);
    EXPECT_EQ(handle.frameValue, Rect(-1440, 368, 26, 64));
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleFrame),
              QStringLiteral("{{-1440, 368}, {26, 64}}"));
    controller.expandWindow();
    EXPECT_EQ(window.frameValue, Rect(-1376, 300, 600, 200));
}

TEST_F(AutoCollapse, ADroppedHandleSnapsToANearEdgeOrBecomesTheIconAndTheWindowFollows) {
    controller.collapseWindow(true, false);
    ASSERT_EQ(handle.frameValue, Rect(1894, 508, 26, 64));

    // Before release the handle follows the given frame but stays inside: y 2000 becomes 1055 − 64
    // = 991. The edge is left as it was.
    controller.moveFoldedHandle(Rect(900, 2000, 26, 64), false);
    EXPECT_EQ(handle.frameValue, Rect(900, 991, 26, 64)) << "follows the pointer, inside";
    EXPECT_EQ(controller.dockEdge(), DockEdge::right) << "decided on release";

    // The handle snaps to x 0 as a left strip and is stored. The hidden window is centred on it at
    // y 300 + 32 − 79 = 253.
    controller.moveFoldedHandle(Rect(18, 300, 26, 64), true);
    EXPECT_EQ(controller.collapseState(), AutoCollapseState::edgeCollapsed);
    EXPECT_EQ(controller.dockEdge(), DockEdge::left);
    EXPECT_EQ(handle.frameValue, Rect(0, 300, 26, 64));
    EXPECT_EQ(handle.appearance, DockEdge::left);
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleFrame), QStringLiteral("{{0, 300}, {26, 64}}"));
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleEdge), QStringLiteral("left"));
    EXPECT_EQ(window.framesSet.back(), std::make_pair(Rect(0, 253, 570, 158), false))
        << "the hidden window waits beside the handle";
    EXPECT_FALSE(window.visible);

    // The handle becomes a 48 × 48 icon that keeps the strip's top, 300 + 64 = 364, so its y is
    // 316. The edge is stored empty. The hidden window's top also meets 364, at y 364 − 158 = 206.
    controller.moveFoldedHandle(Rect(19, 300, 26, 64), true);
    EXPECT_EQ(controller.collapseState(), AutoCollapseState::collapsed);
    EXPECT_EQ(controller.dockEdge(), std::nullopt);
    EXPECT_EQ(handle.frameValue, Rect(19, 316, 48, 48));
    EXPECT_EQ(handle.appearance, std::nullopt);
    EXPECT_EQ(stored(defaultsKeys::kCollapseHandleEdge), QString());
    EXPECT_EQ(window.framesSet.back(), std::make_pair(Rect(19, 206, 570, 158), false));

    // Unfolding from the icon: the window's top-left corner at the icon's.
    controller.expandWindow();
    // Unfolds to the frame the hidden window was given beside the icon.
    EXPECT_EQ(window.frameValue, Rect(19, 206, 570, 158));

    // A drag while expanded moves nothing.
    const Rect before = handle.frameValue;
    // While expanded, moving the handle is ignored.
    controller.moveFoldedHandle(Rect(500, 500, 48, 48), true);
    EXPECT_EQ(handle.frameValue, before);
}

// While the application is hidden, the handle is put away and the window stays folded through 5 s.
// Unhiding unfolds it and shows the editor.
TEST_F(AutoCollapse, HidingTheApplicationPutsTheHandleAwayAndUnhidingUnfolds) {
    controller.collapseWindow(true, false);
    platform.desktop.hidden = true;
    controller.applicationDidHide();
    EXPECT_FALSE(handle.visible);
    wait(5s);
    EXPECT_TRUE(controller.isFolded());
    platform.desktop.hidden = false;
    controller.applicationDidUnhide();
    EXPECT_FALSE(controller.isFolded());
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.editorShown, 1);
}

// Closing the main window hides the handle even while folded.
TEST_F(AutoCollapse, ClosingTheWindowPutsTheHandleAway) {
    controller.collapseWindow(true, false);
    controller.mainWindowWillClose();
    EXPECT_FALSE(handle.visible);
}

// Expanded, each tick asks the desktop for the pointer. Folded, a tick asks only when the handle
// is under the pointer or the quick panel is shown. Otherwise the quick panel is still updated
// each tick, with a point outside the handle, even though 1900, 540 lies inside the handle.
TEST_F(AutoCollapse, ThePollRunsTenTimesASecondUntilStoppedAndDrivesTheQuickPanelWhileFolded) {
    platform.desktop.pointerQueries = 0;
    wait(1000ms);
    EXPECT_EQ(platform.desktop.pointerQueries, 10);
    EXPECT_EQ(quick.updates, 0) << "no quick panel while expanded";

    // Folded, with the pointer elsewhere: the desktop is not asked, and the quick panel is told
    // of a pointer that is over nothing of ours.
    controller.collapseWindow(true, false);
    platform.desktop.pointerState.location = {1900, 540};
    const int queries = platform.desktop.pointerQueries;
    wait(1000ms);
    EXPECT_EQ(platform.desktop.pointerQueries, queries);
    EXPECT_EQ(quick.updates, 10);
    EXPECT_FALSE(handle.frameValue.contains(quick.lastMouse));
    // No suite magnet is set in this fixture.
    EXPECT_FALSE(handle.highlighted) << "no sibling's handle to be drawn to";

    // The pointer on the handle, or the quick panel open: every tick asks.
    handle.underPointer = true;
    // The tick asks the desktop once, and the quick panel gets the real location.
    wait(100ms);
    EXPECT_EQ(platform.desktop.pointerQueries, queries + 1);
    EXPECT_EQ(quick.lastMouse, (Point{1900, 540}));
    handle.underPointer = false;
    quick.shown = true;
    wait(100ms);
    EXPECT_EQ(platform.desktop.pointerQueries, queries + 2);

    // While the handle is dragged, each tick hides the quick panel and sends it no update.
    handle.dragging = true;
    const int updates = quick.updates;
    const int hides = quick.hides;
    wait(100ms);
    EXPECT_EQ(quick.updates, updates);
    EXPECT_EQ(quick.hides, hides + 1) << "hidden while the handle is held";

    // After this, a full second passes with no query and no hide.
    controller.stopPolling();
    const int before = platform.desktop.pointerQueries;
    const int ticks = quick.hides;
    wait(1000ms);
    EXPECT_EQ(platform.desktop.pointerQueries, before);
    EXPECT_EQ(quick.hides, ticks);
    EXPECT_FALSE(controller.isPolling());
}

}  // namespace
}  // namespace pilo
