// The folded handle among sibling handles, with a real dock directory and a fake clock: giving
// way to a sibling, the magnet highlight, the glide beside a sibling after a drag, and what the
// suite is told meanwhile.
#include "fakes/fake_platform.h"
#include "fakes/geometry_printing.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folding_doubles.h"
#include "preferences/user_defaults.h"
#include "suite/suite_magnet.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// A fixed base for the updatedAt times written into sibling files; now() adds the fake clock's
// elapsed count to it.
constexpr double kEpoch = 1.7868e12;

// Suite and system coordinates of the 1920 × 1080 primary screen.
Rect fromSuite(const Rect& r) {
    // Suite y runs down from the top of the 1080-high screen, so y becomes 1080 − y − height. A
    // strip at 508 with height 64 is at 508 in both systems.
    return flippedRect(r, 1080);
}

// magnet is declared after controller, and its callbacks capture this. The controller's snapshot
// and now() are read through them whenever the magnet asks.
class FoldingAmongSiblings : public ::testing::Test {
  protected:
    FoldingAmongSiblings() {
        window.frameValue = Rect(1286, 461, 570, 158);
        platform.desktop.pointerState = {{10, 10}, false};
        // Attached before windowDidBuild, so the first fold already publishes and already sees
        // siblings.
        controller.setSuiteMagnet(&magnet);
        controller.windowDidBuild();
    }

    // Moves with the fake clock, so a sibling file written during a test is as recent as the
    // clock.
    double now() const { return kEpoch + static_cast<double>(platform.clock.elapsed().count()); }

    // A sibling's file, fresh; `bounds` in suite coordinates.
    void sibling(const QString& id, const Rect& bounds, std::optional<DockEdge> edge,
                 bool dragging = false) {
        // Writes a rect as its minimum corner and its size.
        const auto rect = [](const Rect& r) {
            return QJsonObject{
                {"x", r.minX()}, {"y", r.minY()}, {"width", r.width()}, {"height", r.height()}};
        };
        // area is the visible frame in suite coordinates, starting 1080 − 1055 = 25 from the top.
        // edge is null for a free icon.
        const QJsonObject object{{"version", 1},
                                 {"id", id},
                                 {"session", "s"},
                                 {"updatedAt", now()},
                                 {"bounds", rect(bounds)},
                                 {"area", rect(Rect(0, 25, 1920, 1055))},
                                 {"edge", edge ? QJsonValue(rawValue(*edge)) : QJsonValue()},
                                 {"visible", true},
                                 {"dragging", dragging}};
        // One file per id; Truncate makes writing the same id again replace that sibling.
        QFile file(magnet.directory() + "/" + id + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // This application's own published file, or an empty object if it cannot be opened.
    QJsonObject published() const {
        QFile file(magnet.ownFilePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    Rect publishedBounds() const {
        const QJsonObject b = published().value("bounds").toObject();
        return {b.value("x").toDouble(), b.value("y").toDouble(), b.value("width").toDouble(),
                b.value("height").toDouble()};
    }

    // 3200 ms of idle folds the window to the default right-edge spot.
    void foldOnTheRightEdge() {
        platform.clock.advance(3200ms);
        ASSERT_TRUE(controller.isFolded());
        ASSERT_EQ(handle.frameValue, Rect(1894, 508, 26, 64));
    }

    QTemporaryDir dir;
    test::FakePlatform platform{dir.path() + QStringLiteral("/trash")};
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    test::FakeFoldingWindow window;
    test::FakeHandleView handle;
    test::FakeFoldingHost host;
    test::FakeQuickPresence quick;
    AutoCollapseController controller{platform.services, defaults, host, window, handle, quick};
    // Watches dir/dock, reading this controller's snapshot, the fake clock, the screens and the
    // fixture's time.
    SuiteMagnet magnet{dir.path() + "/dock",
                       [this] { return controller.suiteSnapshot(); },
                       [] {},
                       platform.clock,
                       platform.screens,
                       [this] { return now(); }};
};

// Overlap is settled by id. "notes" at 490..554 covers 508..572. The slot below it is 490 + 64 + 8
// = 562 in suite terms, which is 1080 − 562 − 64 = 454 in system terms.
TEST_F(FoldingAmongSiblings, ARestingHandleGivesWayOnlyToASiblingWithASmallerId) {
    foldOnTheRightEdge();
    EXPECT_EQ(publishedBounds(), Rect(1894, 508, 26, 64)) << "published at the fold";
    EXPECT_EQ(published().value("visible"), QJsonValue(true));

    // A sibling that sorts after this application lands on the handle: it is the one to yield.
    sibling("zulu", Rect(1894, 490, 26, 64), DockEdge::right);
    // Three ticks with zulu on top of the handle, and the handle has not moved.
    platform.clock.advance(300ms);
    EXPECT_EQ(handle.frameValue, Rect(1894, 508, 26, 64));
    // Removed so that only notes is in the directory next.
    QFile::remove(magnet.directory() + "/zulu.json");

    // "notes" sorts before: the handle moves to the nearer free slot below it, at once.
    sibling("notes", Rect(1894, 490, 26, 64), DockEdge::right);
    platform.clock.advance(100ms);
    const Rect slot = fromSuite(Rect(1894, 562, 26, 64));
    EXPECT_EQ(handle.frameValue, slot);
    EXPECT_EQ(controller.dockEdge(), DockEdge::right);
    EXPECT_FALSE(controller.isSuiteGliding());
    EXPECT_EQ(handle.pulseLinks, 0) << "making room is no link";
    // The slot is stored and published at once, with no glide.
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame), rectString(slot));
    EXPECT_EQ(publishedBounds(), Rect(1894, 562, 26, 64));
    // The hidden window waits beside the new place.
    EXPECT_EQ(controller.expandedFrame(), Rect(1350, slot.midY() - 79, 570, 158));
}

// At 430..494 the dragged sibling is 14 from the handle's 508 and lights it up. At 300..364 it is
// 144 away and does not.
TEST_F(FoldingAmongSiblings, TheHandleLightsUpWhileASiblingIsDraggedTowardsIt) {
    foldOnTheRightEdge();
    sibling("notes", Rect(1894, 430, 26, 64), DockEdge::right, true);
    platform.clock.advance(100ms);
    EXPECT_TRUE(handle.highlighted);
    sibling("notes", Rect(1894, 300, 26, 64), DockEdge::right, true);
    platform.clock.advance(100ms);
    EXPECT_FALSE(handle.highlighted) << "too far to attach";
}

// The slot below notes is 300 + 72 = 372, which is system y 644. The release at system y 620 is
// suite y 396, near enough to glide into that slot.
TEST_F(FoldingAmongSiblings, ADragReleasedNearASiblingGlidesIntoTheSlotBesideIt) {
    foldOnTheRightEdge();
    sibling("notes", Rect(1894, 300, 26, 64), DockEdge::right);
    const Rect slot = fromSuite(Rect(1894, 372, 26, 64));
    const Rect released(1894, 620, 26, 64);

    // Before release the handle sits exactly where dragged, with the magnet highlight on.
    controller.moveFoldedHandle(released, false);
    EXPECT_TRUE(handle.highlighted) << "the magnet";
    EXPECT_EQ(handle.frameValue, released);
    // Release starts one pull-in and a glide, and publishes dragging true while the handle is in
    // flight.
    controller.moveFoldedHandle(released, true);
    ASSERT_TRUE(controller.isSuiteGliding());
    EXPECT_EQ(handle.pullIns, 1);
    EXPECT_EQ(published().value("dragging"), QJsonValue(true)) << "in flight";

    // Smoothstep over 0.26 s in 16 ms frames.
    platform.clock.advance(48ms);
    const double t = 0.048 / 0.26;
    const double e = t * t * (3 - 2 * t);
    EXPECT_NEAR(handle.frameValue.minY(), released.minY() + e * (slot.minY() - released.minY()),
                1e-9);
    EXPECT_EQ(handle.pulseLinks, 0);
    // The poll leaves a gliding handle alone.
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame),
              rectString(Rect(1894, 508, 26, 64)));

    // 278 ms in all, past 260. The handle has landed, pulsed once, lost the highlight, and stored
    // and published the slot with a pulse value.
    platform.clock.advance(230ms);
    EXPECT_FALSE(controller.isSuiteGliding());
    EXPECT_EQ(handle.frameValue, slot);
    EXPECT_EQ(handle.pulseLinks, 1);
    EXPECT_FALSE(handle.highlighted);
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame), rectString(slot));
    const QJsonObject file = published();
    EXPECT_EQ(file.value("dragging"), QJsonValue(false));
    EXPECT_FALSE(file.value("pulse").toString().isEmpty()) << "the sibling flashes too";
    EXPECT_EQ(publishedBounds(), Rect(1894, 372, 26, 64));
}

// Unfolding mid-glide lands the handle first: it stores the slot and pulses once, the window opens
// centred on the slot, and the handle is published as not visible.
TEST_F(FoldingAmongSiblings, UnfoldingDuringAGlideFinishesItFirst) {
    foldOnTheRightEdge();
    sibling("notes", Rect(1894, 300, 26, 64), DockEdge::right);
    const Rect slot = fromSuite(Rect(1894, 372, 26, 64));
    controller.moveFoldedHandle(Rect(1894, 620, 26, 64), true);
    platform.clock.advance(32ms);
    ASSERT_TRUE(controller.isSuiteGliding());

    controller.expandWindow();
    EXPECT_FALSE(controller.isSuiteGliding());
    EXPECT_EQ(handle.pulseLinks, 1);
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame), rectString(slot));
    EXPECT_FALSE(controller.isFolded());
    EXPECT_EQ(controller.expandedFrame().midY(), slot.midY());
    EXPECT_EQ(published().value("visible"), QJsonValue(false));
    platform.clock.advance(1s);
    EXPECT_EQ(handle.pulseLinks, 1) << "the glide ended once";
}

// After two frames, cancelling puts the handle at the slot and pulses once; the window stays
// folded.
TEST_F(FoldingAmongSiblings, CancellingTheFoldAnimationFinishesAGlideAndStaysFolded) {
    foldOnTheRightEdge();
    sibling("notes", Rect(1894, 300, 26, 64), DockEdge::right);
    const Rect slot = fromSuite(Rect(1894, 372, 26, 64));
    controller.moveFoldedHandle(Rect(1894, 620, 26, 64), true);
    platform.clock.advance(32ms);
    ASSERT_TRUE(controller.isSuiteGliding());

    // As a screenshot run or a minimised window does.
    controller.cancelFoldAnimation();
    EXPECT_FALSE(controller.isSuiteGliding());
    EXPECT_TRUE(controller.isFolded());
    EXPECT_EQ(handle.frameValue, slot);
    EXPECT_EQ(handle.pulseLinks, 1);
    platform.clock.advance(1s);
    EXPECT_EQ(handle.frameValue, slot) << "no frame of the glide comes late";
}

// With reduced motion the release jumps straight to the slot with no pull-in, but still pulses and
// publishes the pulse.
TEST_F(FoldingAmongSiblings, WithReducedMotionTheHandleJumpsAndStillLinks) {
    platform.desktop.reduceMotionOn = true;
    foldOnTheRightEdge();
    sibling("notes", Rect(1894, 300, 26, 64), DockEdge::right);
    controller.moveFoldedHandle(Rect(1894, 620, 26, 64), true);
    EXPECT_FALSE(controller.isSuiteGliding());
    EXPECT_EQ(handle.frameValue, fromSuite(Rect(1894, 372, 26, 64)));
    EXPECT_EQ(handle.pullIns, 0);
    EXPECT_EQ(handle.pulseLinks, 1);
    EXPECT_FALSE(published().value("pulse").toString().isEmpty());
}

// The handle takes the sibling's shape: 48 × 48 at 300 − 56 = 244 in suite terms, with no edge.
TEST_F(FoldingAmongSiblings, ADropOntoASiblingGlidesToTheFirstFreeSlotBesideIt) {
    foldOnTheRightEdge();
    // A free icon in the open; the strip is dropped right onto it. All four slots are 56 away:
    // the one above wins, as a free icon like the sibling.
    sibling("notes", Rect(600, 300, 48, 48), std::nullopt);
    controller.moveFoldedHandle(fromSuite(Rect(611, 292, 26, 64)), true);
    EXPECT_TRUE(controller.isSuiteGliding());
    platform.clock.advance(300ms);
    EXPECT_EQ(handle.frameValue, fromSuite(Rect(600, 244, 48, 48)));
    EXPECT_EQ(controller.dockEdge(), std::nullopt);
    EXPECT_EQ(controller.collapseState(), AutoCollapseState::collapsed);
    EXPECT_EQ(handle.appearance, std::nullopt);
    EXPECT_EQ(handle.pulseLinks, 1);
}

// A first fold makes room whatever the ids. zulu at 500..564 covers the default 508, so the handle
// goes to 572, system y 444. Later, zulu moving onto that place does not shift it at the next
// fold.
TEST_F(FoldingAmongSiblings, AFirstFoldLandsBesideASiblingButARememberedPlaceStays) {
    sibling("zulu", Rect(1894, 500, 26, 64), DockEdge::right);
    platform.clock.advance(3200ms);
    ASSERT_TRUE(controller.isFolded());
    const Rect beside = fromSuite(Rect(1894, 572, 26, 64));
    EXPECT_EQ(handle.frameValue, beside) << "even a larger id: the new handle makes room";
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame), rectString(beside));

    controller.expandWindow();
    sibling("zulu", Rect(1894, 560, 26, 64), DockEdge::right);
    controller.manuallyCollapse();
    EXPECT_EQ(handle.frameValue, beside) << "where the user had it";
}

}  // namespace
}  // namespace pilo
