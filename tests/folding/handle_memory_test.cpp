// The remembered handle in the user defaults.
#include "folding/handle_memory.h"

#include "fakes/geometry_printing.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Each test gets its own defaults file inside a temporary directory, which is removed with the
// fixture.
class HandleMemory : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
};

TEST_F(HandleMemory, WritesTheRectangleStringAndTheEdgeNameAndReadsThemBack) {
    // The rectangle is stored in the {{x, y}, {w, h}} form with its fractional part kept, and the
    // edge by its lowercase name.
    rememberCollapseHandle(defaults, Rect(1894, 495.5, 26, 64), DockEdge::right);
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame),
              QStringLiteral("{{1894, 495.5}, {26, 64}}"));
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleEdge), QStringLiteral("right"));
    EXPECT_EQ(rememberedCollapseHandle(defaults),
              (RememberedHandle{Rect(1894, 495.5, 26, 64), DockEdge::right}));

    // The free icon is stored with an empty edge; a reopened store reads the same.
    rememberCollapseHandle(defaults, Rect(-300, 20, 48, 48), std::nullopt);
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleEdge), QString());
    // A second store reading the same file gets the same handle, so the values reach the file.
    const UserDefaults reopened(defaults.filePath());
    EXPECT_EQ(rememberedCollapseHandle(reopened),
              (RememberedHandle{Rect(-300, 20, 48, 48), std::nullopt}));
}

TEST_F(HandleMemory, AnUnusableRectangleReadsAsNoHandleAndAnUnknownEdgeAsNoEdge) {
    // Each row sets both keys and states the expected read. Spacing inside the rectangle string
    // does not matter, and edge names are case-sensitive. An unknown edge drops only the edge. A
    // zero or negative size, a non-finite number, any other format or an empty string drops the
    // whole handle.
    const struct {
        const char* frame;
        const char* edge;
        std::optional<RememberedHandle> read;
    } cases[] = {
        {"{{10, 20}, {26, 64}}", "left", RememberedHandle{{10, 20, 26, 64}, DockEdge::left}},
        {"{{10,20},{80,22}}", "top", RememberedHandle{{10, 20, 80, 22}, DockEdge::top}},
        {"{{10, 20}, {26, 64}}", "middle", RememberedHandle{{10, 20, 26, 64}, std::nullopt}},
        {"{{10, 20}, {26, 64}}", "Left", RememberedHandle{{10, 20, 26, 64}, std::nullopt}},
        {"{{10, 20}, {0, 0}}", "left", std::nullopt},
        {"{{10, 20}, {26, 0}}", "left", std::nullopt},
        {"{{10, 20}, {-26, 64}}", "left", std::nullopt},
        {"{{nan, 20}, {26, 64}}", "left", std::nullopt},
        {"{{1e999, 20}, {26, 64}}", "left", std::nullopt},
        {"10 20 26 64", "left", std::nullopt},
        {"", "left", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " / " + c.edge);
        defaults.setString(defaultsKeys::kCollapseHandleFrame, QString::fromUtf8(c.frame));
        defaults.setString(defaultsKeys::kCollapseHandleEdge, QString::fromUtf8(c.edge));
        EXPECT_EQ(rememberedCollapseHandle(defaults), c.read);
    }
    // With the frame key removed, the edge key that is still set is not enough to read a handle.
    defaults.remove(defaultsKeys::kCollapseHandleFrame);
    EXPECT_EQ(rememberedCollapseHandle(defaults), std::nullopt);
}

}  // namespace
}  // namespace pilo
