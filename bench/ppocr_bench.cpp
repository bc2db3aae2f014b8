// The PP-OCR engine on a 1000 × 300 screenshot of six mixed Chinese/English lines at 16–20 px:
// the first use including loading the models (printed once, before the benchmarks), the warm
// recognition (BM_RecognizeSixLines), and resident memory after loading and after use; also a
// full-HD window with small labels (BM_RecognizeFullHdWindow), the largest detector input.
//
// usage: build/bench/ppocr_bench [--benchmark_repetitions=N]   (QT_QPA_PLATFORM=offscreen)
#include "platform/linux/ocr/pp_ocr_recognizer.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// One line of the test screenshot: its text, its font family and its pixel size.
struct Line {
    const char* text;
    const char* family;
    int pixelSize;
};

const Line kLines[] = {
    {"今天下午三点在三楼会议室开会，请准时参加。", "Noto Sans CJK SC", 18},
    {"Open the settings to change your password.", "DejaVu Sans", 16},
    {"请在设置中打开 Wi-Fi 并连接到 Office 网络", "Noto Sans CJK SC", 20},
    {"Download 3 files (12.5 MB) to your computer", "DejaVu Sans", 17},
    {"机器翻译可以帮助你阅读外文资料和网页。", "Noto Sans CJK SC", 19},
    {"版本 2.4.1 已发布，点击 Update 查看更新内容。", "Noto Sans CJK SC", 16},
};

QImage sixLines() {
    QImage image(1000, 300, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 30));
    int y = 12;
    for (const Line& line : kLines) {
        // Family names are ASCII, so Latin-1 decoding is enough. The line texts themselves need
        // UTF-8.
        QFont font(QString::fromLatin1(line.family));
        font.setPixelSize(line.pixelSize);
        painter.setFont(font);
        y += QFontMetrics(font).ascent();
        painter.drawText(24, y, QString::fromUtf8(line.text));
        y += 48 - QFontMetrics(font).ascent();
    }
    return image;
}

// A full-HD window with twelve 12–13 px labels: the detector's largest input.
QImage fullHdWindow() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 30));
    const char* labels[] = {"文件",      "Cancel",        "视图",           "保存修改",
                            "Open file", "设置",          "最近使用的文档", "Settings",
                            "退出登录",  "Print preview", "新建窗口",       "Download"};
    int i = 0;
    for (const char* label : labels) {
        const QString text = QString::fromUtf8(label);
        // A label starting with an ASCII character gets DejaVu Sans; any other label gets the CJK
        // font.
        QFont font(text.at(0).unicode() < 0x80 ? QStringLiteral("DejaVu Sans")
                                               : QStringLiteral("Noto Sans CJK SC"));
        // Even indices are drawn at 12 px and odd ones at 13 px.
        font.setPixelSize(12 + i % 2);
        painter.setFont(font);
        // A 3-column, 4-row grid whose x is jittered by (i·97) mod 200 and whose y is staggered by
        // column. For i = 4: x = 60 + 620 + 188 = 868 and y = 72 + 260 + 45 = 377. The largest, i
        // = 11, lands at (1367, 942), inside 1920 × 1080.
        painter.drawText(60 + (i % 3) * 620 + (i * 97) % 200, 72 + (i / 3) * 260 + (i % 3) * 45,
                         text);
        ++i;
    }
    return image;
}

// Kilobytes of the named /proc/self/status field (VmRSS, VmHWM).
long statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    // Returns −1 when the file cannot be read or the field is absent.
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The colon makes only the exact field name match.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   12345 kB" becomes "12345 kB" after the key, and its first word
        // is the number.
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Set in main before the benchmarks run; both benchmarks share the loaded engine and the two
// images.
std::unique_ptr<pilo::TextRecognizer> engine;
QImage image;
QImage window;

void BM_RecognizeSixLines(benchmark::State& state) {
    size_t lines = 0;
    for (auto _ : state) {
        // Only the last result's line count is kept; every run recognises the same image.
        const auto result = engine->recognize(image);
        lines = result.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    // Resident memory is sampled after the loop, so it includes what recognition allocated.
    state.counters["rss_MB"] = statusKilobytes("VmRSS") / 1024.0;
}
BENCHMARK(BM_RecognizeSixLines)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime();

void BM_RecognizeFullHdWindow(benchmark::State& state) {
    size_t lines = 0;
    for (auto _ : state) {
        lines = engine->recognize(window).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["rss_MB"] = statusKilobytes("VmRSS") / 1024.0;
}
BENCHMARK(BM_RecognizeFullHdWindow)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    // Offscreen only when the variable is unset, so a caller's choice is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Both images are rendered before the baseline is read, so "before loading" already includes
    // Qt and the fonts but not the models.
    image = sixLines();
    window = fullHdWindow();
    const long before = statusKilobytes("VmRSS");

    const auto start = std::chrono::steady_clock::now();
    // PILO_OCR_MODELS_DIR is a compile-time macro naming the models folder.
    engine = pilo::makePpOcrRecognizer(QStringLiteral(PILO_OCR_MODELS_DIR));
    const double loading = millisecondsSince(start);
    const long loaded = statusKilobytes("VmRSS");
    const auto lines = engine->recognize(image);
    // Measured from the same start as loading, so first use = loading + the first recognition.
    const double firstUse = millisecondsSince(start);

    std::printf("OpenCV threads:                  %7d\n", cv::getNumThreads());
    std::printf("loading the models:              %7.1f ms\n", loading);
    std::printf("first use (loading + recognize): %7.1f ms\n", firstUse);
    std::printf("resident before loading:         %7.1f MB\n", before / 1024.0);
    std::printf("resident after loading:          %7.1f MB (+%.1f MB)\n", loaded / 1024.0,
                (loaded - before) / 1024.0);
    std::printf("resident after first use:        %7.1f MB, peak %.1f MB\n",
                statusKilobytes("VmRSS") / 1024.0, statusKilobytes("VmHWM") / 1024.0);
    // The recognised text is printed for checking by eye.
    for (const auto& line : lines) std::printf("  %s\n", line.text.toUtf8().constData());
    std::fflush(stdout);

    // The benchmark flags are parsed only after the one-off report, which must run on a fresh
    // engine.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident: %.1f MB\n", statusKilobytes("VmHWM") / 1024.0);
    // Releases the engine while the QGuiApplication still exists. Left alone, the global would be
    // destroyed only after main returns.
    engine.reset();
    return 0;
}
