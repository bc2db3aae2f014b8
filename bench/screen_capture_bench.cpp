// Screen capture speed on the X server of $DISPLAY: every screen as the screenshot flow takes
// it (in parallel, with the time limit) through shared memory and through the reply, the same
// with a new service each time, one screen on the calling thread, and the window list.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/screen_capture_bench
#include "platform/linux/qt_screens.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "screenshot/screenshot_capture.h"
#include "screenshot/screenshot_display.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using pilo::X11ScreenCapture;

struct Displays {
    std::vector<pilo::Rect> frames;
    std::vector<double> scales;
    double primaryTop = 0;
};

Displays currentDisplays() {
    const pilo::QtScreens screens;
    Displays displays;
    for (const auto& layout : pilo::ScreenshotDisplayLayout::current(screens)) {
        displays.frames.push_back(layout.frame);
        displays.scales.push_back(layout.scale);
    }
    displays.primaryTop = pilo::primaryTop(screens.screens());
    return displays;
}

void BM_CaptureAllScreens(benchmark::State& state) {
    const auto transfer = static_cast<X11ScreenCapture::Transfer>(state.range(0));
    const Displays displays = currentDisplays();
    X11ScreenCapture capture({.transfer = transfer});
    std::int64_t pixels = 0;
    for (auto _ : state) {
        const auto images =
            pilo::captureDisplays(displays.frames, displays.primaryTop, displays.scales, capture);
        for (const auto& display : images) pixels += display.image.width() * display.image.height();
        benchmark::DoNotOptimize(images);
    }
    const bool sharedMemory = capture.lastPath() == X11ScreenCapture::Path::sharedMemory;
    state.SetLabel(std::to_string(displays.frames.size()) + " screen(s), " +
                   (sharedMemory ? "shared memory" : "reply"));
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureAllScreens)
    ->ArgName("replyOnly")
    ->Arg(static_cast<int>(X11ScreenCapture::Transfer::automatic))
    ->Arg(static_cast<int>(X11ScreenCapture::Transfer::replyOnly))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first capture of a run with nothing kept: a new connection and segment every time.
void BM_CaptureAllScreensFirstTime(benchmark::State& state) {
    const Displays displays = currentDisplays();
    for (auto _ : state) {
        X11ScreenCapture capture;
        benchmark::DoNotOptimize(
            pilo::captureDisplays(displays.frames, displays.primaryTop, displays.scales, capture));
    }
}
BENCHMARK(BM_CaptureAllScreensFirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();

// On the calling thread, without the hop to the capture queue.
void BM_CaptureOneScreenDirectly(benchmark::State& state) {
    const auto transfer = static_cast<X11ScreenCapture::Transfer>(state.range(0));
    const Displays displays = currentDisplays();
    const pilo::Rect rect = pilo::screenshotCaptureRect(displays.frames.at(0), displays.primaryTop);
    X11ScreenCapture capture({.transfer = transfer});
    for (auto _ : state) benchmark::DoNotOptimize(capture.capture(rect, displays.scales.at(0)));
}
BENCHMARK(BM_CaptureOneScreenDirectly)
    ->ArgName("replyOnly")
    ->Arg(static_cast<int>(X11ScreenCapture::Transfer::automatic))
    ->Arg(static_cast<int>(X11ScreenCapture::Transfer::replyOnly))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WindowList(benchmark::State& state) {
    const Displays displays = currentDisplays();
    pilo::X11WindowList list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            list.visibleWindowFrames(displays.primaryTop, displays.frames, displays.scales));
    }
}
BENCHMARK(BM_WindowList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
