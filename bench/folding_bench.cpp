// The cost of one 0.1 s poll tick of the folding rules, which runs for the life of the
// application: with the window up and nothing to do, folded with the pointer away from the
// handle, and the desktop query a real tick makes (the pointer and its buttons from the X
// server; needs DISPLAY).
#include "fakes/fake_platform.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folding_doubles.h"
#include "folding/quick_translation.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/x11_desktop_input.h"
#include "preferences/user_defaults.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace pilo;

struct NoQuickHost final : QuickTranslationHost {
    bool busy() const override { return false; }
    bool screenshotInProgress() const override { return false; }
    bool updateInstalling() const override { return false; }
    bool hasServiceClient() const override { return true; }
    CapitalizationStyle capitalization() const override { return CapitalizationStyle::unchanged; }
    int beginQuickRequest() override { return 0; }
    bool finishQuickRequest(int) override { return false; }
    void translate(const QString&, TranslationDirection,
                   std::function<void(Result<QString>)>) override {}
};

// The controller with its neighbours, the window 64 from the right edge and not focused.
struct Folding {
    QTemporaryDir dir;
    test::FakePlatform platform{dir.path() + QStringLiteral("/trash")};
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    test::FakeFoldingWindow window;
    test::FakeHandleView handle;
    test::FakeFoldingHost host;
    NoQuickHost quickHost;
    QuickTranslationController quick{platform.screens, quickHost, handle,
                                     []() -> std::unique_ptr<QuickPanelView> { return nullptr; }};
    AutoCollapseController controller{platform.services, defaults, host, window, handle, quick};

    Folding() {
        window.frameValue = Rect(1286, 461, 570, 158);
        controller.windowDidBuild();
        controller.stopPolling();  // the benchmark makes the ticks
    }
};

void BM_PollTickExpandedIdle(benchmark::State& state) {
    Folding folding;
    // The idle period starts at 0 and never reaches the fold.
    for (auto _ : state) folding.controller.updateAutoCollapse(1.0, {10, 10}, false);
    benchmark::DoNotOptimize(folding.controller.idleSince());
}
BENCHMARK(BM_PollTickExpandedIdle);

void BM_PollTickFoldedPointerAway(benchmark::State& state) {
    Folding folding;
    folding.controller.collapseWindow(true, false);
    for (auto _ : state) folding.controller.updateAutoCollapse(1.0, {10, 10}, false);
    benchmark::DoNotOptimize(folding.controller.isFolded());
}
BENCHMARK(BM_PollTickFoldedPointerAway);

void BM_DesktopPointerQuery(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (DISPLAY)");
        return;
    }
    QtScreens screens;
    X11DesktopInput desktop(screens);
    for (auto _ : state) benchmark::DoNotOptimize(desktop.pointer());
}
BENCHMARK(BM_DesktopPointerQuery);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
