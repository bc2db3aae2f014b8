// Capture of the real X screen: pixels another process shows come back exactly, through shared
// memory and through the reply, at the asked density and position.
#include "platform/gateway_error.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/x11_screen_capture.h"
#include "screenshot/screenshot_capture.h"
#include "screenshot/screenshot_display.h"
#include "screenshot/x11_test_session.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace pilo {

void PrintTo(X11ScreenCapture::Transfer transfer, std::ostream* out) {
    *out << (transfer == X11ScreenCapture::Transfer::automatic ? "automatic" : "replyOnly");
}

namespace {

using test::TestWindows;
using Transfer = X11ScreenCapture::Transfer;
using Path = X11ScreenCapture::Path;

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kYellow = 0xffffff00;
constexpr QRgb kBlack = 0xff000000;

// The raw word, so that a pad byte left at zero shows.
QRgb rawPixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// The helper's "blocks" window at `at` in the image: red, green and blue quarters over yellow,
// checked at every quarter's corners and just outside the window.
void expectBlocks(const QImage& image, QPoint at, QSize size, QRgb outside) {
    const int w = size.width() / 2, h = size.height() / 2;
    const struct {
        QPoint point;
        QRgb colour;
    } probes[] = {
        {{0, 0}, kRed},
        {{w - 1, h - 1}, kRed},
        {{w, 0}, kGreen},
        {{size.width() - 1, h - 1}, kGreen},
        {{0, h}, kBlue},
        {{w - 1, size.height() - 1}, kBlue},
        {{w, h}, kYellow},
        {{size.width() - 1, size.height() - 1}, kYellow},
        {{-1, 0}, outside},
        {{0, -1}, outside},
        {{size.width(), size.height() - 1}, outside},
        {{size.width() - 1, size.height()}, outside},
    };
    for (const auto& probe : probes) {
        const QPoint point = at + probe.point;
        SCOPED_TRACE(QStringLiteral("pixel %1,%2").arg(point.x()).arg(point.y()).toStdString());
        ASSERT_TRUE(image.rect().contains(point));
        EXPECT_EQ(rawPixel(image, point.x(), point.y()), probe.colour);
    }
}

class X11Capture : public ::testing::TestWithParam<Transfer> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        screen_ = QGuiApplication::primaryScreen()->geometry();
    }
    X11ScreenCapture::Options options() const { return {.transfer = GetParam()}; }
    Path expectedPath() const {
        return GetParam() == Transfer::automatic ? Path::sharedMemory : Path::reply;
    }
    QRect screen_;
};

TEST_P(X11Capture, AnotherProcessesWindowComesBackPixelForPixel) {
    const TestWindows windows({QStringLiteral("100,120,200,160,ffff00,blocks")});
    ASSERT_TRUE(windows.isReady());
    X11ScreenCapture capture(options());
    const QImage image = capture.capture(Rect(0, 0, screen_.width(), screen_.height()), 1);
    ASSERT_EQ(image.size(), screen_.size());
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    expectBlocks(image, {100, 120}, {200, 160}, kBlack);
    EXPECT_EQ(capture.lastPath(), expectedPath());
}

// A display at twice the density starts at the same root corner and covers twice as many
// pixels: asking for the window's rectangle in points gives exactly its pixels.
TEST_P(X11Capture, ATwiceDenseDisplayKeepsItsCornerAndDoublesItsSize) {
    const TestWindows windows({QStringLiteral("100,120,200,160,ffff00,blocks")});
    ASSERT_TRUE(windows.isReady());
    X11ScreenCapture capture(options());
    const QImage image = capture.capture(Rect(90, 110, 110, 90), 2);
    ASSERT_EQ(image.size(), QSize(220, 180));
    expectBlocks(image, {10, 10}, {200, 160}, kBlack);
}

TEST_P(X11Capture, WhatLiesBeyondTheXScreenIsBlack) {
    const int right = screen_.width();
    const TestWindows windows({QStringLiteral("%1,0,40,30,ffff00").arg(right - 40)});
    ASSERT_TRUE(windows.isReady());
    X11ScreenCapture capture(options());
    const QImage image = capture.capture(Rect(right - 50, -10, 100, 50), 1);
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(rawPixel(image, 10, 10), kYellow);
    EXPECT_EQ(rawPixel(image, 49, 39), kYellow);
    EXPECT_EQ(rawPixel(image, 9, 10), kBlack);
    EXPECT_EQ(rawPixel(image, 10, 9), kBlack);
    EXPECT_EQ(rawPixel(image, 50, 20), kBlack);
    EXPECT_EQ(rawPixel(image, 99, 49), kBlack);
}

// The same service keeps its connection and segment: later captures, smaller and larger ones,
// show the screen as it is then, never what an earlier capture left behind.
TEST_P(X11Capture, ARepeatedCaptureShowsTheScreenAsItIsNow) {
    X11ScreenCapture capture(options());
    const Rect whole(0, 0, screen_.width(), screen_.height());
    {
        const TestWindows first({QStringLiteral("100,120,200,160,ffff00,blocks")});
        ASSERT_TRUE(first.isReady());
        expectBlocks(capture.capture(Rect(90, 110, 220, 180), 1), {10, 10}, {200, 160}, kBlack);
        expectBlocks(capture.capture(whole, 1), {100, 120}, {200, 160}, kBlack);
    }
    const TestWindows second({QStringLiteral("400,300,100,60,ffff00,blocks")});
    ASSERT_TRUE(second.isReady());
    const QImage part = capture.capture(Rect(390, 290, 120, 80), 1);
    ASSERT_EQ(part.size(), QSize(120, 80));
    expectBlocks(part, {10, 10}, {100, 60}, kBlack);
    const QImage again = capture.capture(whole, 1);
    expectBlocks(again, {400, 300}, {100, 60}, kBlack);
    EXPECT_EQ(rawPixel(again, 150, 150), kBlack);
    EXPECT_EQ(capture.lastPath(), expectedPath());
}

INSTANTIATE_TEST_SUITE_P(Transfers, X11Capture,
                         ::testing::Values(Transfer::automatic, Transfer::replyOnly),
                         [](const auto& info) {
                             return info.param == Transfer::automatic ? "SharedMemory" : "Reply";
                         });

// The whole path the screenshot flow takes: the displays as Qt reports them, captured in
// parallel, each image at its frame.
TEST(X11CaptureDisplays, EveryScreenAsQtReportsItWithTheWindowWhereItIs) {
    const TestWindows windows({QStringLiteral("300,200,120,80,ffff00,blocks")});
    ASSERT_TRUE(windows.isReady());
    const QtScreens screens;
    std::vector<Rect> frames;
    std::vector<double> scales;
    for (const ScreenshotDisplayLayout& layout : ScreenshotDisplayLayout::current(screens)) {
        frames.push_back(layout.frame);
        scales.push_back(layout.scale);
    }
    ASSERT_EQ(frames.size(), 1u);
    X11ScreenCapture capture;
    const auto displays = captureDisplays(frames, primaryTop(screens.screens()), scales, capture);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].frame, frames[0]);
    ASSERT_EQ(displays[0].image.size(), QGuiApplication::primaryScreen()->size());
    expectBlocks(displays[0].image, {300, 200}, {120, 80}, kBlack);
}

TEST(X11CaptureDisplays, AnUnreachableServerGivesTheUnreadableMessage) {
    X11ScreenCapture capture({.displayName = ":4000"});
    EXPECT_TRUE(capture.capture(Rect(0, 0, 100, 100), 1).isNull());
    try {
        captureDisplays({Rect(0, 0, 100, 100)}, 100, {1}, capture);
        ADD_FAILURE() << "an image came back";
    } catch (const GatewayError& error) {
        EXPECT_EQ(error.message().toStdString(),
                  screenshotCaptureMessages::kUnreadable.toStdString());
    }
}

}  // namespace
}  // namespace pilo
