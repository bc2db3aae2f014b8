// The two moments a user waits for in a screenshot translation, on the X server of $DISPLAY:
//  1. from the start of a run (what the hot key calls) until the frozen panels are on screen:
//     the 0.12 s delay, the real capture of every screen and the selection panels exposed;
//  2. from the released selection until the translations are painted, for a 1000 × 300 region
//     of six lines, with the recognition engine warm and the translation in the cache: the crop,
//     the recognition, the cached translation and the overlay's paint.
// Prints minimum, median and maximum over the runs.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/screenshot_overlay_bench [RUNS]
#include "common/test_bundle.h"
#include "fakes/fake_platform.h"
#include "platform/bundle.h"
#include "platform/linux/ocr_module_loader.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "screenshot/rendered_lines.h"
#include "screenshot/screenshot_canvas.h"
#include "screenshot/screenshot_capture.h"
#include "screenshot/screenshot_crop.h"
#include "screenshot/screenshot_flow.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_selection_panels.h"
#include "screenshot/screenshot_translation_overlay.h"
#include "translation/gateway.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace pilo;

// The screen shows six lines of Chinese at (100, 100) from the top-left, on white.
class PaintedScreen final : public ScreenCapture {
  public:
    // Hands back the same image for any rectangle and scale, so the flow crops a known picture.
    explicit PaintedScreen(QImage image) : image_(std::move(image)) {}
    // The rectangle and scale are ignored.
    QImage capture(const Rect&, double) override { return image_; }

  private:
    QImage image_;
};

// A host with nothing blocking a screenshot and no windows to hide or restore. It prints only
// error statuses, to stderr.
class BenchHost final : public ScreenshotFlowHost {
  public:
    explicit BenchHost(Gateway& gateway) : gateway_(gateway) {}
    ScreenshotBlockers screenshotBlockers() const override { return {}; }
    void setStatus(const QString& text, bool error) override {
        if (error) std::fprintf(stderr, "status: %s\n", qPrintable(text));
    }
    void screenshotInProgressDidChange(bool) override {}
    void cancelFoldAnimation() override {}
    void showScreenCapturePermissionAlert() override {}
    bool isFolded() const override { return false; }
    bool isMainWindowVisible() const override { return false; }
    bool isSettingsPanelVisible() const override { return false; }
    void orderOutWindowsForScreenshot() override {}
    void orderFrontFoldedHandle() override {}
    void orderFrontMainWindow() override {}
    void orderFrontSettingsPanel() override {}
    void clearIdleStart() override {}
    bool hasServiceClient() const override { return true; }
    void translateLines(const QStringList& texts, TranslationDirection direction,
                        std::function<void(Result<QStringList>)> completion) override {
        // Passes the lines and the completion on to the gateway.
        gateway_.zovizadudLines(texts, direction, std::move(completion));
    }
    CapitalizationStyle capitalization() const override { return CapitalizationStyle::unchanged; }

  private:
    Gateway& gateway_;
};

// True only when a screenshot panel's native window is exposed, that is actually on screen, not
// merely shown.
bool panelsExposed() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* panel = dynamic_cast<ScreenshotPanel*>(widget);
        if (panel && panel->isVisible() && panel->windowHandle() &&
            panel->windowHandle()->isExposed())
            return true;
    }
    return false;
}

// Polls the condition while processing events for up to 5 ms per pass. Gives up and returns false
// after `limitMs`, 20 s by default.
template <class Condition>
bool runUntil(Condition condition, int limitMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Idle as the application's event loop is: spinning here would take a core from the
        // recognition running on the other threads.
        QThread::usleep(500);
    }
    return true;
}

// 100 ms of event processing, so pending events from closing one run are handled before the next
// one starts.
void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// Sorts its own copy. The first element is the minimum, the last the maximum, and index size/2 the
// median: 15 runs give the 8th.
void report(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s runs %2zu  min %7.1f ms  median %7.1f ms  max %7.1f ms\n", name, ms.size(),
                ms.front(), ms[ms.size() / 2], ms.back());
}

// Members are built in declaration order: the fakes need `dir`, the gateway needs `bundle`, and
// the host needs `gateway`.
struct Setup {
    QTemporaryDir dir;
    test::FakePlatform fakes{dir.path() + QStringLiteral("/trash")};
    SystemClock clock;
    QtScreens screens;
    X11WindowList windowList;
    // Finds the recognition module in the bundle at PILO_BUNDLE_DIR.
    OcrModuleRecognizer recognizer{
        [] { return ocrModuleInBundle(QStringLiteral(PILO_BUNDLE_DIR)); }};
    // The bundle names a local address on port 1.
    test::TestBundle bundle{QStringLiteral("https://127.0.0.1:1/")};
    Gateway gateway{Bundle(bundle.path()),
                    dir.path() + QStringLiteral("/support"),
                    [](const QString&, const QJsonObject& body) {
                        QJsonArray lines;
                        for (const QJsonValue& line : body.value("lines").toArray()) {
                            lines.append("T:" + line.toString());
                        }
                        return QJsonObject{{"translation", "T"}, {"lines", lines}};
                    },
                    {}};
    BenchHost host{gateway};

    // The clock, screens, window list and recognizer are real, and the capture is the one passed
    // in; the rest are fakes. Section 1 passes the X11 capture, section 2 the painted screen.
    PlatformServices services(ScreenCapture& capture) {
        return {.clock = clock,
                .files = fakes.files,
                .trash = fakes.trash,
                .runningApps = fakes.runningApps,
                .workspace = fakes.workspace,
                .alerts = fakes.alerts,
                .notifications = fakes.notifications,
                .hotKeys = fakes.hotKeys,
                .screens = screens,
                .screenCapture = capture,
                .windowList = windowList,
                .textRecognizer = recognizer,
                .keychain = fakes.keychain,
                .desktop = fakes.desktop,
                .loginItems = fakes.loginItems};
    }

    // Both factories capture `screens` by reference, so this Setup must outlive the flow it
    // returns.
    std::unique_ptr<ScreenshotFlow> flow(PlatformServices& platform) {
        const Screens& list = screens;
        return std::make_unique<ScreenshotFlow>(
            platform, host,
            [&list](std::vector<ScreenshotDisplay> displays, std::vector<Rect> frames) {
                return makeScreenshotSelectionSession(list, std::move(displays), std::move(frames));
            },
            [&list](const Rect& selection, const std::vector<ScreenshotDisplay>& displays,
                    std::optional<QImage> original) -> std::unique_ptr<ScreenshotOverlayView> {
                return std::make_unique<ScreenshotTranslationOverlay>(list, selection, displays,
                                                                      std::move(original));
            });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // At least 3 timed runs, 15 by default. A non-numeric argument gives 0 and so 3.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    Setup setup;
    // The primary screen's top, used by the captures and by the section-2 region.
    const double top = primaryTop(setup.screens.screens());

    // 1. Start → frozen panels on screen, with the real capture.
    {
        X11ScreenCapture capture;
        PlatformServices platform = setup.services(capture);
        std::unique_ptr<ScreenshotFlow> flow = setup.flow(platform);
        std::vector<double> times;
        // runs + 1 passes, because the first one is discarded.
        for (int run = 0; run <= runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            flow->beginScreenshotTranslation();
            // Exits with 1 if no panel is exposed within 20 s.
            if (!runUntil(panelsExposed)) {
                std::fprintf(stderr, "the panels did not come up\n");
                return 1;
            }
            const double elapsed = timer.nsecsElapsed() / 1e6;
            if (run > 0) times.push_back(elapsed);  // the first run warms caches
            // Cancelling, waiting for the panels to go, then settling keeps one run's panels from
            // being counted as the next run's.
            flow->cancelScreenshot();
            runUntil([] { return !panelsExposed(); });
            settle();
        }
        report("start -> frozen panels shown", times);
        // Of which: reading every screen (after the fixed 0.12 s delay).
        std::vector<Rect> frames;
        std::vector<double> scales;
        // Frames and scales are read straight from the screens, so the capture can be timed
        // without the flow.
        for (const ScreenDescription& screen : setup.screens.screens()) {
            frames.push_back(screen.frame);
            scales.push_back(screen.scale);
        }
        std::vector<double> captures;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            captureDisplays(frames, top, scales, capture);
            captures.push_back(timer.nsecsElapsed() / 1e6);
        }
        report("  of which: capture of every screen", captures);
        std::vector<double> windows;
        std::vector<double> shows;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            setup.windowList.visibleWindowFrames(top, frames, scales);
            windows.push_back(timer.nsecsElapsed() / 1e6);
            // The capture is made outside the measured part; the timer restarts so only building
            // and showing the panels count.
            std::vector<ScreenshotDisplay> displays = captureDisplays(frames, top, scales, capture);
            timer.restart();
            auto session = makeScreenshotSelectionSession(setup.screens, std::move(displays), {});
            // Timed up to `show()` returning; exposure on screen is not waited for here.
            session->show();
            shows.push_back(timer.nsecsElapsed() / 1e6);
            session->close();
            session.reset();
            settle();
        }
        report("  of which: the window list", windows);
        report("  of which: the selection panels built and shown", shows);
    }

    // 2. Released selection (1000 × 300, six lines) → translations painted.
    {
        // Six Chinese lines at 22 px on a 1000 px wide white image.
        const test::RenderedLines lines = test::renderLines(
            {QStringLiteral("截图翻译会识别屏幕上的文字"),
             QStringLiteral("今天天气很好，我们去公园散步"),
             QStringLiteral("请在设置中更换截图快捷键"), QStringLiteral("翻译完成后可以复制译文"),
             QStringLiteral("选区过大时请缩小范围重试"),
             QStringLiteral("没有识别到文字请重新选择")},
            22, QColor(30, 30, 30), Qt::white, 1000);
        QImage screen(1920, 1080, QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            painter.drawImage(QPoint(100, 100), lines.image);
        }
        PaintedScreen capture(screen);
        PlatformServices platform = setup.services(capture);
        std::unique_ptr<ScreenshotFlow> flow = setup.flow(platform);
        // The rectangle's y is measured upward from `top`. If `top` is 1080, y = 680 and the
        // region spans 680–980, which is 100–400 px from the top: where the lines were drawn.
        const Rect region(100, top - 100 - 300, 1000, 300);
        // Prepares the recognizer before any run, so the timed path finds it started.
        setup.recognizer.prepare();
        std::vector<double> times;
        for (int run = 0; run <= runs; ++run) {
            flow->beginScreenshotTranslation();
            // Waits for the selection session, then settles so its panels are up before the timer
            // starts.
            if (!runUntil([&] { return flow->selectionSession() != nullptr; })) return 1;
            settle();
            QElapsedTimer timer;
            timer.start();
            // Finishing the session with the region stands for releasing the selection.
            flow->selectionSession()->finish(region);
            auto* overlay = dynamic_cast<ScreenshotTranslationOverlay*>(flow->overlay());
            // Waits up to 60 s for a non-empty translation. On failure it prints the overlay's
            // heading, or "no overlay".
            if (overlay == nullptr ||
                !runUntil([&] { return !overlay->translation().isEmpty(); }, 60000)) {
                std::fprintf(stderr, "no translation: %s\n",
                             overlay ? qPrintable(overlay->heading()->text()) : "no overlay");
                return 1;
            }
            // A synchronous repaint, so the measured time includes painting the translations.
            overlay->canvas()->repaint();
            const double elapsed = timer.nsecsElapsed() / 1e6;
            // The first run warms the engine's buffers and fills the cache.
            if (run > 0) times.push_back(elapsed);
            // Only the first run prints the recognised text, with line breaks shown as " | ".
            if (run == 0) {
                std::printf(
                    "recognised %d lines: %s\n",
                    static_cast<int>(overlay->canvas()->lines().size()),
                    qPrintable(QString(overlay->source()).replace('\n', QStringLiteral(" | "))));
            }
            // Closing the overlay and settling readies the flow for the next start.
            overlay->close();
            settle();
        }
        report("selection released -> translations painted", times);
        // Of which: the recognition of the crop alone.
        const std::optional<QImage> crop =
            cropScreenshot({{setup.screens.screens().front().frame, screen}}, region);
        std::vector<double> recognitions;
        // With no crop the loop does not run and nothing is reported.
        for (int run = 0; crop && run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            recognizeScreenshotLines(*crop, setup.recognizer);
            recognitions.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (!recognitions.empty()) report("  of which: recognition of the crop", recognitions);
    }
    return 0;
}
