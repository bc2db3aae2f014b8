// The window list of the real X server, with and without a window manager: another process's
// windows front-most first with their frames, and what is not offered left out.
#include "platform/linux/x11_window_list.h"
#include "common/event_loop.h"
#include "fakes/geometry_printing.h"
#include "platform/linux/qt_screens.h"
#include "screenshot/x11_test_session.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace pilo {
namespace {

using test::TestWindows;

class X11Windows : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        if (withWindowManager()) {
            manager_ = test::startWindowManager();
            ASSERT_TRUE(manager_.isRunning()) << "openbox did not start";
        }
        const QtScreens screens;
        for (const ScreenDescription& screen : screens.screens()) {
            frames_.push_back(screen.frame);
            scales_.push_back(screen.scale);
        }
        primaryTop_ = primaryTop(screens.screens());
    }

    bool withWindowManager() const { return GetParam(); }

    std::vector<Rect> listed() {
        return X11WindowList().visibleWindowFrames(primaryTop_, frames_, scales_);
    }

    // Lists until there are `count` frames: the window manager takes a moment to announce new
    // windows after they are on screen.
    std::vector<Rect> listedOnce(std::size_t count) {
        std::vector<Rect> frames;
        test::waitUntil([&] {
            frames = listed();
            return frames.size() == count;
        });
        return frames;
    }

    // A client's own area as a global rectangle.
    Rect clientRect(quint32 window) const {
        const QRect root = test::rootGeometry(window);
        return flippedRect(rectFromQRect(root), primaryTop_);
    }

    // The frame is the client itself without a window manager, and the client with its
    // decorations (a title bar at least) under one.
    void expectFrameAround(const Rect& frame, quint32 window) const {
        const Rect client = clientRect(window);
        SCOPED_TRACE("client " + rectString(client).toStdString());
        if (!withWindowManager()) {
            EXPECT_EQ(frame, client);
            return;
        }
        EXPECT_TRUE(frame.contains(client));
        EXPECT_GT(frame.height(), client.height());
    }

    test::ChildProcess manager_;
    std::vector<Rect> frames_;
    std::vector<double> scales_;
    double primaryTop_ = 0;
};

TEST_P(X11Windows, AnotherProcessesWindowsComeFrontMostFirstWithTheirFrames) {
    TestWindows windows({QStringLiteral("60,80,200,150,808080"),
                         QStringLiteral("330,80,200,150,808080"),
                         QStringLiteral("600,80,200,150,808080")});
    ASSERT_TRUE(windows.isReady());
    std::vector<Rect> frames = listedOnce(3);
    ASSERT_EQ(frames.size(), 3u);
    // The last one shown is in front.
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        expectFrameAround(frames[2 - index], windows.windows()[index]);
    }

    // Raising the first brings it to the front of the list.
    ASSERT_TRUE(windows.raise(0));
    const Rect first = frames[2];
    ASSERT_TRUE(test::waitUntil([&] {
        frames = listed();
        return !frames.empty() && frames.front() == first;
    })) << "the raised window is not listed first";
    ASSERT_EQ(frames.size(), 3u);
    expectFrameAround(frames[0], windows.windows()[0]);
    expectFrameAround(frames[1], windows.windows()[2]);
    expectFrameAround(frames[2], windows.windows()[1]);
}

TEST_P(X11Windows, OnlyVisibleNormalWindowsOfOtherProcessesAreOffered) {
    // This process's own window, in front of everything.
    QRasterWindow own;
    own.setGeometry(40, 300, 300, 200);
    own.show();
    // On screen as far as the X server is concerned, so only the owner check can leave it out.
    ASSERT_TRUE(test::waitUntil([] {
        const auto windows = X11WindowList().windows();
        return std::any_of(windows.begin(), windows.end(), [](const X11WindowFacts& window) {
            return window.viewable && window.processId == static_cast<quint32>(::getpid());
        });
    }));

    const TestWindows windows({
        QStringLiteral("500,300,200,150,808080"),               // offered
        QStringLiteral("0,0,1024,30,808080,type=dock"),         // a panel
        QStringLiteral("0,0,1024,768,303030,type=desktop"),     // the desktop
        QStringLiteral("750,300,200,150,808080,above"),         // kept on top
        QStringLiteral("500,500,200,150,808080,opacity=0"),     // fully transparent
        QStringLiteral("750,500,2,100,808080,undecorated"),     // too narrow, even framed
        QStringLiteral("800,500,100,100,808080,unmapped"),      // not shown
        QStringLiteral("900,500,100,100,808080,override"),      // a menu or tooltip
        QStringLiteral("100,600,200,100,808080,type=utility"),  // a floating palette
    });
    ASSERT_TRUE(windows.isReady());
    // The helper maps every window before it reports ready; once the window manager has taken
    // in the last of them (its frame extents announced), the list shows its decisions on all.
    if (withWindowManager()) {
        ASSERT_TRUE(test::waitUntil([&] {
            return test::frameExtents(windows.windows().back()).has_value();
        })) << "the window manager did not take in the last window";
    }
    listedOnce(1);
    const std::vector<Rect> frames = listed();
    ASSERT_EQ(frames.size(), 1u) << ::testing::PrintToString(frames);
    expectFrameAround(frames[0], windows.windows()[0]);
}

// A window partly off the screen is offered with the part on it.
TEST_P(X11Windows, AWindowReachingOffTheScreenIsClippedToIt) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const TestWindows windows({QStringLiteral("%1,200,300,100,808080").arg(screen.width() - 100)});
    ASSERT_TRUE(windows.isReady());
    // Under a window manager the frame grows its decorations a moment after the window shows:
    // wait for the settled frame rather than judge the first listing.
    const quint32 window = windows.windows()[0];
    std::vector<Rect> frames;
    test::waitUntil([&] {
        frames = listed();
        const Rect client = clientRect(window);
        return frames.size() == 1 && frames[0].maxX() == screen.width() &&
               (!withWindowManager() || frames[0].height() > client.height());
    });
    ASSERT_EQ(frames.size(), 1u);
    const Rect client = clientRect(window);
    // The frame starts where the decorations start and ends at the screen's edge.
    const QMargins decorations = test::frameExtents(window).value_or(QMargins());
    if (withWindowManager()) {
        ASSERT_GT(decorations.top(), 0) << "no frame extents announced";
    }
    EXPECT_EQ(frames[0].minX(), client.minX() - decorations.left());
    EXPECT_EQ(frames[0].maxX(), screen.width());
    EXPECT_EQ(frames[0].height(), client.height() + decorations.top() + decorations.bottom());
}

// A window with client-side decorations draws its shadow inside its own area and announces the
// band: a click selects what the user sees as the window, not the shadow around it.
TEST_P(X11Windows, AClientSideDecoratedWindowIsOfferedWithoutItsShadow) {
    struct Case {
        QString description;
        QMargins shadow;  // left, top, right, bottom
    };
    const std::vector<Case> cases = {
        {QStringLiteral("100,100,800,600,808080,undecorated,shadow=24:24:24:24"),
         QMargins(24, 24, 24, 24)},
        // The property's order is left, right, top, bottom.
        {QStringLiteral("560,40,400,300,808080,undecorated,shadow=10:20:30:40"),
         QMargins(10, 30, 20, 40)},
    };
    QStringList descriptions;
    for (const Case& c : cases) descriptions << c.description;
    const TestWindows windows(descriptions);
    ASSERT_TRUE(windows.isReady());
    // Where each should be offered: its frame (the client, with what the window manager still
    // puts around it) less the shadow.
    const auto expected = [&](std::size_t index) {
        const quint32 window = windows.windows()[index];
        const QRect frame = test::rootGeometry(window).marginsAdded(
            test::frameExtents(window).value_or(QMargins()));
        return flippedRect(rectFromQRect(frame.marginsRemoved(cases[index].shadow)), primaryTop_);
    };
    std::vector<Rect> frames;
    const bool settled = test::waitUntil([&] {
        frames = listed();
        return frames.size() == 2 && frames[0] == expected(1) && frames[1] == expected(0);
    });
    ASSERT_EQ(frames.size(), 2u) << ::testing::PrintToString(frames);
    EXPECT_TRUE(settled) << ::testing::PrintToString(frames) << " expected "
                         << ::testing::PrintToString(std::vector<Rect>{expected(1), expected(0)});
    if (!withWindowManager()) {
        EXPECT_EQ(frames[1].size, Size(752, 552));
        EXPECT_EQ(frames[0].size, Size(370, 230));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11Windows, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
}  // namespace pilo
