#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

TEST(WindowPlacement, RightInsetIsTheSmallerOf64AndHalfTheFreeWidth) {
    struct Case {
        QRect visible;
        QSize window;
        QRect expected;
    } cases[] = {
        {{0, 25, 1920, 1055},
         {570, 140},
         {{1920 - 64 - 570, 25 + (1055 - 140) / 2}, QSize(570, 140)}},
        {{0, 0, 670, 800}, {570, 140}, {{50, 330}, QSize(570, 140)}},  // free width 100: inset 50
        {{0, 0, 500, 800},
         {570, 140},
         {{-70, 330}, QSize(570, 140)}},  // no free width: flush right
        {{1920, 0, 1280, 1024}, {600, 200}, {{1920 + 1280 - 64 - 600, 412}, QSize(600, 200)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translationWindowPlacement(c.visible, c.window), c.expected);
}

}  // namespace
}  // namespace pilo
