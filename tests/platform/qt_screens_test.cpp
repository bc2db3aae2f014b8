// The Qt screens on the offscreen platform, laid out by a configuration file written before the
// application starts: a primary screen, one to its left and a high-density one above it.
#include "platform/linux/qt_screens.h"
#include "fakes/geometry_printing.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace pilo {
namespace {

// The offscreen platform orders its screens by name and makes the first one the primary.
constexpr char kLayout[] = R"({"screens": [
    {"name": "HDMI-1", "x": 0, "y": -2880, "width": 5120, "height": 2880, "dpr": 2},
    {"name": "DP-2", "x": -1280, "y": 100, "width": 1280, "height": 1024, "dpr": 1},
    {"name": "DP-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "dpr": 1}
]})";

TEST(QtScreens, ListsThePrimaryFirstInSystemCoordinates) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->name().toStdString(), "DP-1");
    const std::vector<ScreenDescription> expected{
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, "DP-1"},
        {{-1280, -44, 1280, 1024}, {-1280, -44, 1280, 1024}, 1, "DP-2"},
        {{0, 1080, 5120, 2880}, {0, 1080, 5120, 2880}, 2, "HDMI-1"},
    };
    const QtScreens screens;
    std::vector<ScreenDescription> listed = screens.screens();
    ASSERT_EQ(listed.size(), expected.size());
    EXPECT_EQ(listed.front(), expected.front());
    // Beyond the primary, the order is the platform's own.
    std::sort(listed.begin() + 1, listed.end(),
              [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(QtScreens::nativePrimaryTop(), 1080);
    EXPECT_EQ(primaryTop(listed), 1080);
}

TEST(QtScreens, ConvertsEachScreensOwnGeometryBothWays) {
    const QtScreens screens;
    for (const ScreenDescription& description : screens.screens()) {
        SCOPED_TRACE(description.identifier.toStdString());
        const auto it = std::find_if(
            QGuiApplication::screens().cbegin(), QGuiApplication::screens().cend(),
            [&](const QScreen* screen) { return screen->name() == description.identifier; });
        ASSERT_NE(it, QGuiApplication::screens().cend());
        EXPECT_EQ(screens.fromNative((*it)->geometry()), description.frame);
        EXPECT_EQ(screens.toNative(description.frame), (*it)->geometry());
        EXPECT_EQ(screens.toNative(description.visibleFrame), (*it)->availableGeometry());
        EXPECT_EQ(description.scale, (*it)->devicePixelRatio());
        // The native top-left corner is the system top-left corner.
        EXPECT_EQ(screens.fromNative((*it)->geometry().topLeft()),
                  (Point{description.frame.minX(), description.frame.maxY()}));
    }
}

TEST(QtScreens, AWindowOnTheScreenAboveIsFoundThere) {
    const QtScreens screens;
    const QRect nativeWindow(100, -500, 570, 140);
    const Rect window = screens.fromNative(nativeWindow);
    EXPECT_EQ(window, Rect(100, 1080 + 500 - 140, 570, 140));
    EXPECT_EQ(screens.toNative(window), nativeWindow);
    const auto screen = screenForFrame(window, screens.screens());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->identifier.toStdString(), "HDMI-1");
    EXPECT_EQ(screen->scale, 2);
}

}  // namespace
}  // namespace pilo

int main(int argc, char** argv) {
    // The layout must be in place before the platform starts; it replaces any platform chosen
    // by the environment.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(pilo::kLayout) < 0)
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
