// Press, drag and click on the handle.
#include "folding/handle_pointer.h"

#include "fakes/geometry_printing.h"

#include <gtest/gtest.h>

#include <vector>

namespace pilo {
namespace {

// One pointer event. primary false means another button, and overHandle says whether a release
// happens over the handle.
struct Step {
    enum Kind { press, move, release } kind;
    Point at;
    bool primary = true;
    bool overHandle = true;
};

struct Seen {
    std::vector<Rect> follows;
    std::optional<Rect> dropped;
    bool click = false;
    bool draggingAfterPress = false;
};

// Feeds the steps to a fresh HandlePointer pressed on a frame at 1894, 508, 26 by 64, whose right
// edge is at 1920. It collects every frame move() offers and the outcome of the last release.
Seen play(const std::vector<Step>& steps) {
    HandlePointer pointer;
    Seen seen;
    const Rect frame(1894, 508, 26, 64);
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::press:
                pointer.press(step.at, frame, step.primary);
                seen.draggingAfterPress = pointer.dragging();
                break;
            case Step::move:
                // move() yields a frame only once the press has become a drag; smaller moves
                // produce nothing.
                if (const auto follow = pointer.move(step.at)) seen.follows.push_back(*follow);
                break;
            case Step::release: {
                const HandlePointer::Release release =
                    pointer.release(step.at, step.primary, step.overHandle);
                seen.dropped = release.dropped;
                seen.click = release.click;
                // Every release leaves the pointer not dragging, whatever its outcome.
                EXPECT_FALSE(pointer.dragging());
                break;
            }
        }
    }
    return seen;
}

TEST(HandlePointer, LessThanFourPointsIsAClickFourOrMoreADragToTheEnd) {
    const Point at{1900, 540};
    // The threshold is a distance, and a drag follows the pointer's offset. Moving 4 along x gives
    // 1894 − 4 = 1890. Moving 3 and 3 diagonally covers about 4.24 and reaches 1897, 511. Once a
    // drag has started, returning to the start still drops it there. A sub-threshold move released
    // outside the handle is neither a click nor a drop.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<Rect> follows;
        std::optional<Rect> dropped;
        bool click;
    } cases[] = {
        {"still", {{Step::press, at}, {Step::release, at}}, {}, std::nullopt, true},
        {"3 points, released over the handle",
         {{Step::press, at}, {Step::move, {1903, 540}}, {Step::release, {1903, 540}}},
         {},
         std::nullopt,
         true},
        {"3 points, released outside",
         {{Step::press, at}, {Step::move, {1900, 537}}, {Step::release, {1900, 537}, true, false}},
         {},
         std::nullopt,
         false},
        {"4 points: a drag",
         {{Step::press, at}, {Step::move, {1896, 540}}, {Step::release, {1896, 540}}},
         {{1890, 508, 26, 64}},
         Rect(1890, 508, 26, 64),
         false},
        {"a drag back to where it started is still a drag",
         {{Step::press, at},
          {Step::move, {1890, 550}},
          {Step::move, {1900, 540}},
          {Step::release, {1900, 540}}},
         {{1884, 518, 26, 64}, {1894, 508, 26, 64}},
         Rect(1894, 508, 26, 64),
         false},
        {"3 and 3 diagonally is more than 4",
         {{Step::press, at}, {Step::move, {1903, 543}}, {Step::release, {1903, 543}}},
         {{1897, 511, 26, 64}},
         Rect(1897, 511, 26, 64),
         false},
        {"the right button does nothing",
         {{Step::press, at, false}, {Step::move, {1800, 400}}, {Step::release, {1800, 400}, false}},
         {},
         std::nullopt,
         false},
        {"the other button let go during a press ends it",
         {{Step::press, at},
          {Step::release, at, false},
          {Step::move, {1800, 400}},
          {Step::release, {1800, 400}}},
         {},
         std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = play(c.steps);
        EXPECT_EQ(seen.follows, c.follows);
        EXPECT_EQ(seen.dropped, c.dropped);
        EXPECT_EQ(seen.click, c.click);
        // dragging() is already true right after a primary press, and stays false after a press
        // with another button.
        EXPECT_EQ(seen.draggingAfterPress, c.steps.front().primary);
    }
}

}  // namespace
}  // namespace pilo
