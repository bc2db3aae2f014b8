// Recognition as the app runs it: libpilo_ocr.so loaded from a bundle, the real Tesseract engine,
// on lines the test draws itself.
#include "common/test_paths.h"
#include "platform/gateway_error.h"
#include "platform/linux/ocr_module_loader.h"
#include "screenshot/rendered_lines.h"
#include "screenshot/screenshot_recognition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace pilo {
namespace {

// The development bundle, which holds both the module and the recognition models.
const QString kDevBundle = pilo::test::bundleDir();
const QString kChinese = QStringLiteral("截图翻译会识别屏幕上的文字");
const QString kEnglish = QStringLiteral("Open the settings window");
const QString kMixed = QStringLiteral("使用 Qt 框架构建桌面应用");

OcrModuleRecognizer engineIn(const QString& bundle, const QString& choice) {
    // The location is passed as a function, so the recognizer looks the module up only when it
    // loads it. An empty choice lets the recognizer pick the engine itself.
    return OcrModuleRecognizer([bundle] { return ocrModuleInBundle(bundle); }, choice);
}

// Returns the GatewayError's message, or "(no error)" when the action returns normally. Any other
// exception escapes and fails the test.
QString failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const GatewayError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// A bundle holding only the module: no recognition models.
class BareBundle {
  public:
    // A fresh temporary bundle with empty Frameworks and Resources folders and only the module
    // copied in; QTemporaryDir removes it along with the object.
    BareBundle() {
        QDir().mkpath(path() + QStringLiteral("/Contents/Frameworks"));
        QDir().mkpath(path() + QStringLiteral("/Contents/Resources"));
        QFile::copy(ocrModuleInBundle(kDevBundle).modulePath, ocrModuleInBundle(path()).modulePath);
    }
    // The same bundle name is used when the app bundle is built under a temporary folder.
    QString path() const { return dir_.path() + QStringLiteral("/墨舟.app"); }

  private:
    QTemporaryDir dir_;
};

// Threads of this process other than Qt's own thread pool (which QImage uses for large images).
int threadsOutsideQtsPool() {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // Reads each thread's comm; a thread whose name cannot be read is not counted.
        if (name.open(QIODevice::ReadOnly) && !name.readAll().startsWith("Thread (pooled)")) {
            ++count;
        }
    }
    return count;
}

double colorDistance(const QColor& a, const QColor& b) {
    // The largest difference over any single channel, so a bound of 48 limits every channel.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

TEST(TesseractRecognition, ReadsChineseEnglishAndMixedLinesTopToBottomWithTheirBoxesAndColours) {
    OcrModuleRecognizer engine = engineIn(kDevBundle, QStringLiteral("tesseract"));
    const std::vector<QString> expected = {kChinese, kEnglish, kMixed};
    struct Case {
        int pixelSize;
        QColor text, background;
    };
    // Small sizes on light and dark themes, plus a large size with coloured and pure white text.
    const Case cases[] = {
        {14, QColor(34, 34, 34), QColor(255, 255, 255)},
        {14, QColor(235, 235, 235), QColor(40, 44, 52)},
        {16, QColor(34, 34, 34), QColor(255, 255, 255)},
        {16, QColor(235, 235, 235), QColor(40, 44, 52)},
        {28, QColor(20, 20, 90), QColor(246, 246, 240)},
        {28, QColor(255, 255, 255), QColor(30, 30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 px, %2 on %3")
                         .arg(c.pixelSize)
                         .arg(c.text.name(), c.background.name())
                         .toStdString());
        const test::RenderedLines page =
            test::renderLines(expected, c.pixelSize, c.text, c.background);
        // The lines are expected in the order they were drawn, from top to bottom.
        const std::vector<ScreenshotLine> lines = recognizeScreenshotLines(page.image, engine);
        ASSERT_EQ(lines.size(), expected.size());
        const double width = page.image.width();
        const double height = page.image.height();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].text, expected[i]);
            // The drawn glyphs' box, flipped to the bottom-left origin, within half a line.
            const QRect& ink = page.boxes[i];
            // For example, 7 pixels of slack at 14 px and 14 at 28 px.
            const double slack = c.pixelSize / 2.0;
            EXPECT_NEAR(lines[i].bounds.minX() * width, ink.left(), slack);
            // Bounds are fractions of the image with the origin at the bottom left. The ink boxes
            // are inclusive top-left rectangles, hence the +1 on the right and bottom edges.
            EXPECT_NEAR(lines[i].bounds.maxX() * width, ink.right() + 1, slack);
            // With a height of 100, a maxY of 0.8 puts the top of the line at (1 − 0.8) × 100 =
            // 20.
            EXPECT_NEAR((1 - lines[i].bounds.maxY()) * height, ink.top(), slack);
            EXPECT_NEAR((1 - lines[i].bounds.minY()) * height, ink.bottom() + 1, slack);
            // The flat background must come back exactly; anti-aliased glyph edges only let the
            // foreground come out close.
            EXPECT_EQ(lines[i].background, c.background);
            EXPECT_LE(colorDistance(lines[i].foreground, c.text), 48)
                << lines[i].foreground.name().toStdString();
        }
    }
    EXPECT_EQ(engine.engineName(), QStringLiteral("tesseract"));
}

TEST(TesseractRecognition, AnImageWithoutTextGivesNoLines) {
    OcrModuleRecognizer engine = engineIn(kDevBundle, QStringLiteral("tesseract"));
    QImage blank(400, 120, QImage::Format_RGB32);
    blank.fill(QColor(250, 250, 250));
    EXPECT_TRUE(recognizeScreenshotLines(blank, engine).empty());
}

TEST(OcrModule, WithoutModelsTheBestEngineIsTesseractAndItReadsSmallText) {
    BareBundle bundle;
    // With an empty choice and no models, the engine the recognizer settles on is checked below.
    OcrModuleRecognizer engine = engineIn(bundle.path(), QString());
    const test::RenderedLines page =
        test::renderLines({kChinese, kEnglish}, 16, QColor(0, 0, 0), QColor(255, 255, 255));
    const std::vector<ScreenshotLine> lines = recognizeScreenshotLines(page.image, engine);
    EXPECT_EQ(engine.engineName(), QStringLiteral("tesseract"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, kChinese);
    EXPECT_EQ(lines[1].text, kEnglish);

    // Insisting on the models fails with the reason instead of falling back.
    OcrModuleRecognizer insisting = engineIn(bundle.path(), QStringLiteral("ppocr"));
    // prepare() throws instead of falling back to Tesseract, and no engine name is set.
    const QString failure = failureOf([&] { insisting.prepare(); });
    EXPECT_NE(failure, QStringLiteral("(no error)"));
    EXPECT_TRUE(insisting.engineName().isEmpty());
}

TEST(OcrModule, AMissingOrBrokenModuleOrAnUnknownEngineIsAClearError) {
    QTemporaryDir dir;
    const QString missing = QStringLiteral("文字识别组件缺失，请重新安装墨舟。");
    OcrModuleRecognizer absent = engineIn(dir.path() + QStringLiteral("/nothing.app"), QString());
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A bundle that does not exist yields the user's message for a missing component.
    EXPECT_EQ(failureOf([&] { recognizeScreenshotLines(image, absent); }), missing);
    // Asked again, it tries again and fails the same way.
    EXPECT_EQ(failureOf([&] { absent.recognize(image); }), missing);

    BareBundle broken;
    QFile module(ocrModuleInBundle(broken.path()).modulePath);
    ASSERT_TRUE(module.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The module file now exists but cannot be loaded as a library, which is reported like a
    // missing one.
    module.write("not a library");
    module.close();
    OcrModuleRecognizer garbage = engineIn(broken.path(), QString());
    EXPECT_EQ(failureOf([&] { garbage.prepare(); }), missing);

    OcrModuleRecognizer unknown = engineIn(kDevBundle, QStringLiteral("vision"));
    // The message for an unknown engine names the engine that was asked for.
    EXPECT_TRUE(failureOf([&] { unknown.prepare(); }).contains(QStringLiteral("vision")));
}

TEST(OcrModule, AFailureInsideTheEngineArrivesAsTheUsersMessage) {
    OcrModuleRecognizer engine = engineIn(kDevBundle, QStringLiteral("tesseract"));
    // An empty image makes the engine itself fail, and the user sees the message for a failed
    // recognition.
    EXPECT_EQ(failureOf([&] { engine.recognize(QImage()); }),
              QStringLiteral("文字识别失败，请重新选择区域。"));
}

// Out of memory, or any other exception no recognition library of ours throws: the user reads
// the one sentence for a failed recognition, never the exception's own text.
TEST(OcrModule, AnEngineFailingWithAForeignExceptionShowsTheUsersMessage) {
    QTemporaryDir dir;
    const QString bundle = dir.path() + QStringLiteral("/墨舟.app");
    const OcrModuleLocation where = ocrModuleInBundle(bundle);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(where.modulePath).path()));
    ASSERT_TRUE(QDir().mkpath(where.resourcesFolder));
    // The copied module throws an exception that is not a GatewayError.
    ASSERT_TRUE(QFile::copy(pilo::test::failingOcrModule(), where.modulePath));
    OcrModuleRecognizer engine = engineIn(bundle, QString());
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_EQ(failureOf([&] { recognizeScreenshotLines(image, engine); }),
              QStringLiteral("文字识别失败，请重新选择区域。"));
}

TEST(OcrModule, TesseractRunsOnTheCallersThreadOnly) {
    // OpenMP would start a team of threads per recognition unless limited before it loads.
    OcrModuleRecognizer engine = engineIn(kDevBundle, QStringLiteral("tesseract"));
    const test::RenderedLines page =
        test::renderLines({kChinese, kMixed}, 20, QColor(0, 0, 0), QColor(255, 255, 255));
    // Counted before the module loads, so any lasting threads the engine starts would raise the
    // second count.
    const int before = threadsOutsideQtsPool();
    ASSERT_EQ(recognizeScreenshotLines(page.image, engine).size(), 2u);
    // The variable is set to 1 once the module has been loaded.
    EXPECT_EQ(qgetenv("OMP_THREAD_LIMIT"), QByteArray("1"));
    EXPECT_EQ(threadsOutsideQtsPool(), before);
}

TEST(OcrModule, TheAppExecutableLoadsNoRecognitionLibraryAtStart) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"),
              {kDevBundle + QStringLiteral("/Contents/MacOS/") + QStringLiteral(PILO_EXECUTABLE)});
    // Waits up to 30000 ms for ldd to finish.
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    // Proves ldd really listed libraries, so the absence checks below cannot pass on empty output.
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    // (OpenMP may be there: Qt's libb2 needs it.)
    for (const char* name : {"tesseract", "lept", "opencv"}) {
        EXPECT_FALSE(libraries.contains(QLatin1String(name))) << name;
    }
}

}  // namespace
}  // namespace pilo
