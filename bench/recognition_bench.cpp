// Text recognition speed, memory and accuracy per engine, beside the tesseract command.
//
//   recognition_bench [--bundle PATH] [--runs N]
//
// Each available engine runs in a child process of its own (PILO_OCR_ENGINE), so that its first
// use includes loading the module and its libraries, and its memory is its own. Figures:
// first use (module, engine start and the first 1000 × 300 image of six lines at 16–20 px),
// warm time per image (median and fastest of N), resident memory before and after, and accuracy
// on the recognition tests' pages (1 − edit distance / length without spaces and punctuation;
// "lines" counts lines read exactly, spaces included).
#include "platform/gateway_error.h"
#include "platform/linux/ocr_module_loader.h"
#include "screenshot/rendered_lines.h"
#include "screenshot/screenshot_recognition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using pilo::test::accuracy;
using pilo::test::renderLines;

// Each line's text with its pixel size. The bench image and its expected texts are both built from
// this list, so they always match.
const std::vector<std::pair<QString, int>> kBenchLines = {
    {QStringLiteral("截图翻译会识别屏幕上的文字"), 16},
    {QStringLiteral("Open the settings window and choose a shortcut"), 17},
    {QStringLiteral("使用 Qt 框架构建桌面应用，支持 Linux 和 X11"), 18},
    {QStringLiteral("译文会按原来的位置覆盖在截图上"), 19},
    {QStringLiteral("Copy the translation with Ctrl+C"), 20},
    {QStringLiteral("检查更新失败：请稍后重试（错误 502）"), 16},
};

QImage benchImage() {
    QImage image(1000, 300, QImage::Format_RGB32);
    image.fill(QColor(248, 248, 246));
    QPainter painter(&image);
    // Antialiased text, as on a real screen.
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(30, 30, 30));
    // Baselines at 34, 82, … 274, 48 px apart, all inside the 300 px height.
    int baseline = 34;
    for (const auto& [text, size] : kBenchLines) {
        QFont font;
        // DejaVu Sans comes first; the CJK font is the fallback for glyphs DejaVu lacks, so mixed
        // lines render in one call.
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
        font.setPixelSize(size);
        painter.setFont(font);
        painter.drawText(24, baseline, text);
        baseline += 48;
    }
    return image;
}

QStringList benchTexts() {
    QStringList texts;
    for (const auto& line : kBenchLines) texts.append(line.first);
    return texts;
}

struct Page {
    QString name;
    QImage image;
    QStringList expected;
};

// The recognition tests' pages, the bench image, and smaller sizes than the tests use.
std::vector<Page> accuracyPages() {
    const std::vector<QString> lines = {QStringLiteral("截图翻译会识别屏幕上的文字"),
                                        QStringLiteral("Open the settings window"),
                                        QStringLiteral("使用 Qt 框架构建桌面应用")};
    // All rendered pages share the same three expected lines.
    const QStringList expected(lines.begin(), lines.end());
    std::vector<Page> pages;
    for (const int size : {11, 12, 13, 14, 16, 20, 28}) {
        pages.push_back({QStringLiteral("%1px dark on light").arg(size),
                         renderLines(lines, size, QColor(34, 34, 34), Qt::white).image, expected});
        pages.push_back({QStringLiteral("%1px light on dark").arg(size),
                         renderLines(lines, size, QColor(235, 235, 235), QColor(40, 44, 52)).image,
                         expected});
    }
    pages.push_back({QStringLiteral("bench 1000x300"), benchImage(), benchTexts()});
    return pages;
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // `mid(6)` skips the six characters of "VmRSS:", leaving the number and its "kB".
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Takes its argument by value, so sorting leaves the caller's vector alone. With an even count it
// takes the upper middle: 10 runs give index 5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Flushes after every write so lines from the child processes, which share the terminal, come out
// in order.
void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int runEngine(const QString& bundle, const QString& engineName, int runs) {
    const QImage image = benchImage();
    const std::vector<Page> pages = accuracyPages();
    // Read before the engine exists, so the difference to `after` is what the engine and its first
    // image cost.
    const long before = residentKb();
    pilo::OcrModuleRecognizer engine([bundle] { return pilo::ocrModuleInBundle(bundle); },
                                     engineName);
    QElapsedTimer timer;
    timer.start();
    // The first recognition is timed from here, which covers starting the engine as well as
    // reading the image.
    try {
        pilo::recognizeScreenshotLines(image, engine);
    } catch (const pilo::Error& error) {
        print(
            QStringLiteral("%1: unavailable (%2)\n").arg(engineName, error.localizedDescription()));
        return 0;
    }
    // Nanoseconds to milliseconds.
    const double first = double(timer.nsecsElapsed()) / 1e6;
    const long after = residentKb();
    std::vector<double> warm;
    for (int i = 0; i < runs; ++i) {
        timer.restart();
        pilo::recognizeScreenshotLines(image, engine);
        warm.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    print(QStringLiteral("%1: first use %2 ms, warm %3 ms median / %4 ms fastest (%5 runs), "
                         "RSS %6 MB before, %7 MB after loading\n")
              .arg(engineName)
              .arg(first, 0, 'f', 0)
              .arg(median(warm), 0, 'f', 0)
              .arg(*std::min_element(warm.begin(), warm.end()), 0, 'f', 0)
              .arg(runs)
              .arg(before / 1024.0, 0, 'f', 1)
              .arg(after / 1024.0, 0, 'f', 1));
    double sum = 0;
    for (const Page& page : pages) {
        QStringList read;
        // The recognised lines of each page are collected in reading order.
        for (const auto& line : pilo::recognizeScreenshotLines(page.image, engine)) {
            read.append(line.text);
        }
        int exact = 0;
        // A line counts as exact only if the same string, spaces included, is among the recognised
        // lines.
        for (const QString& line : page.expected) exact += read.contains(line) ? 1 : 0;
        // The score compares the joined texts with no separator, so line breaks and line splits do
        // not count against it.
        const double score = accuracy(page.expected.join(QString()), read.join(QString()));
        sum += score;
        print(QStringLiteral("  %1: %2  lines %3/%4%5\n")
                  .arg(page.name, -20)
                  .arg(score, 0, 'f', 3)
                  .arg(exact)
                  .arg(page.expected.size())
                  .arg(exact == page.expected.size() ? QString()
                                                     : QStringLiteral("  ") + read.join(" | ")));
    }
    // The unweighted mean over all 15 pages.
    print(QStringLiteral("  mean accuracy %1\n").arg(sum / double(pages.size()), 0, 'f', 3));
    return 0;
}

void runTesseractCommand(int runs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.png"));
    // The command reads a file, so the bench image is saved into a temporary folder that is
    // removed when `dir` goes out of scope.
    benchImage().save(path);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sets OMP_THREAD_LIMIT to 1 for the child process.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    std::vector<double> times;
    QString text;
    // Each run starts a new process, so every time includes the command's start-up and model
    // loading.
    for (int i = 0; i < runs; ++i) {
        QProcess tesseract;
        tesseract.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        tesseract.start(QStringLiteral("tesseract"),
                        {path, QStringLiteral("stdout"), QStringLiteral("-l"),
                         QStringLiteral("chi_sim"), QStringLiteral("--psm"), QStringLiteral("6")});
        // A missing command, a run over 60 s or a non-zero exit stops all runs and prints only
        // "not available".
        if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0) {
            print(QStringLiteral("tesseract command: not available\n"));
            return;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The text of the last run is kept, and the accuracy is scored on it.
        text = QString::fromUtf8(tesseract.readAllStandardOutput());
    }
    print(QStringLiteral("tesseract command (chi_sim --psm 6, OMP_THREAD_LIMIT=1): %1 ms median "
                         "per run including start-up, accuracy %2 on the bench image\n")
              .arg(median(times), 0, 'f', 0)
              .arg(accuracy(benchTexts().join(QString()), text), 0, 'f', 3));
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller set a platform; no window is shown, but fonts and painting need
    // a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // PILO_BUNDLE_DIR is a compile-time default that `--bundle` replaces.
    QString bundle = QStringLiteral(PILO_BUNDLE_DIR);
    QString engine;
    int runs = 10;
    const QStringList arguments = application.arguments();
    // Arguments are read in flag–value pairs. A flag in last place without a value is ignored. An
    // unknown flag skips itself and the word after it.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--bundle")) bundle = arguments[i + 1];
        if (arguments[i] == QLatin1String("--engine")) engine = arguments[i + 1];
        // A non-numeric value gives 0, which becomes 1.
        if (arguments[i] == QLatin1String("--runs")) runs = std::max(1, arguments[i + 1].toInt());
    }
    // With `--engine` this process is a child: it measures that one engine and exits.
    if (!engine.isEmpty()) return runEngine(bundle, engine, runs);

    print(QStringLiteral("bundle %1\n").arg(bundle));
    // The parent starts itself once per engine, passing the same bundle and run count.
    for (const QString& name : {QStringLiteral("ppocr"), QStringLiteral("tesseract")}) {
        QProcess child;
        // The child's output goes straight to this process's terminal.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--bundle"), bundle, QStringLiteral("--engine"), name,
                     QStringLiteral("--runs"), QString::number(runs)});
        // Waits without a time limit.
        child.waitForFinished(-1);
    }
    // At most five runs of the external command, each a whole process start.
    runTesseractCommand(std::min(runs, 5));
    return 0;
}
