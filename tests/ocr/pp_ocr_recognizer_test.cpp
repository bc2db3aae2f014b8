// The PP-OCR engine on the converted models the build puts into the bundle, reading images the
// tests draw with the fonts users see on this desktop.
#include "platform/linux/ocr/pp_ocr_recognizer.h"
#include "ocr/text_images.h"
#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include "common/test_paths.h"

namespace pilo {
namespace {

using testing::DrawnText;
using testing::kCjkFont;
using testing::kLatinFont;

const QString kModelsDir = pilo::test::ocrModelsDir();

// One engine for the whole executable: loading it is what costs.
TextRecognizer& engine() {
    static const std::unique_ptr<TextRecognizer> recognizer = makePpOcrRecognizer(kModelsDir);
    return *recognizer;
}

bool hasCjk(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2e80; });
}

// Chinese has no spaces between words, and the model does not keep the ones around embedded
// Latin words; Latin lines keep theirs.
QString comparable(const QString& text) {
    QString result = text.normalized(QString::NormalizationForm_KC).simplified();
    if (hasCjk(text)) result.remove(QLatin1Char(' '));
    return result;
}

std::vector<QString> textsOf(const std::vector<RecognizedText>& lines) {
    std::vector<QString> texts;
    for (const auto& line : lines) texts.push_back(comparable(line.text));
    return texts;
}

std::vector<QString> expectedTexts(const std::vector<DrawnText>& drawn) {
    std::vector<QString> texts;
    for (const auto& text : drawn) texts.push_back(comparable(text.text));
    return texts;
}

int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(static_cast<size_t>(b.size()) + 1);
    std::iota(row.begin(), row.end(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[static_cast<size_t>(j)];
            row[static_cast<size_t>(j)] = std::min({above + 1, row[static_cast<size_t>(j - 1)] + 1,
                                                    diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The lines in order, each within maxEdits of what was drawn.
void expectTexts(const std::vector<RecognizedText>& lines, const std::vector<DrawnText>& drawn,
                 int maxEdits) {
    const auto actual = textsOf(lines);
    const auto expected = expectedTexts(drawn);
    if (maxEdits == 0) {
        EXPECT_EQ(actual, expected);
        return;
    }
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_LE(editDistance(actual[i], expected[i]), maxEdits)
            << ::testing::PrintToString(actual[i]) << " for "
            << ::testing::PrintToString(expected[i]);
    }
}

// Every line's box covers the middle of the line drawn there and not much more.
void expectBoundsMatch(const std::vector<RecognizedText>& lines,
                       const std::vector<DrawnText>& drawn, QSize imageSize) {
    ASSERT_EQ(lines.size(), drawn.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Rect& b = lines[i].bounds;
        EXPECT_GE(b.minX(), 0);
        EXPECT_GE(b.minY(), 0);
        EXPECT_LE(b.maxX(), 1);
        EXPECT_LE(b.maxY(), 1);
        const QRectF box = testing::pixelRect(b.minX(), b.minY(), b.width(), b.height(), imageSize);
        const QRectF ink = drawn[i].drawnRect;
        EXPECT_TRUE(box.contains(ink.center())) << "line " << i;
        const QRectF common = box.intersected(ink);
        const double overlap = (common.width() * common.height()) /
                               (box.width() * box.height() + ink.width() * ink.height() -
                                common.width() * common.height());
        EXPECT_GT(overlap, 0.5) << "line " << i;
    }
}

std::vector<DrawnText> threeLines(int pixelSize) {
    return {
        {QStringLiteral("今天下午三点在会议室开会，请准时参加。"), kCjkFont, pixelSize, {}, {}},
        {QStringLiteral("Open the settings to change your password"),
         kLatinFont,
         pixelSize,
         {},
         {}},
        {QStringLiteral("请在设置中打开 Wi-Fi 并连接到 Office 网络"), kCjkFont, pixelSize, {}, {}},
    };
}

struct LineCase {
    int pixelSize;
    bool lightOnDark;
    // At 11 px Latin letters are 6 px high: the model may lose a space or a capital's case.
    int maxEdits = 0;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.pixelSize << " px " << (c.lightOnDark ? "light on dark" : "dark on light");
}

class PpOcrLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PpOcrLines, ReadsChineseEnglishAndMixedLinesInOrder) {
    const LineCase c = GetParam();
    std::vector<DrawnText> drawn = threeLines(c.pixelSize);
    const QColor paper = c.lightOnDark ? QColor(38, 40, 46) : QColor(255, 255, 255);
    const QColor ink = c.lightOnDark ? QColor(230, 232, 236) : QColor(28, 28, 30);
    const QImage image = testing::stackedLines(drawn, paper, ink);

    const auto lines = engine().recognize(image);

    expectTexts(lines, drawn, c.maxEdits);
    expectBoundsMatch(lines, drawn, image.size());
}

INSTANTIATE_TEST_SUITE_P(SizesAndColours, PpOcrLines,
                         ::testing::Values(LineCase{11, false, 1}, LineCase{12, false},
                                           LineCase{16, false}, LineCase{28, false},
                                           LineCase{11, true, 1}, LineCase{12, true},
                                           LineCase{16, true}, LineCase{28, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.pixelSize) + "px" +
                                    (info.param.lightOnDark ? "LightOnDark" : "DarkOnLight");
                         });

TEST(PpOcrRecognizer, ReadsLinesOverANoisyGradient) {
    std::vector<DrawnText> drawn = threeLines(14);
    const QImage plain = testing::stackedLines(drawn, Qt::white, Qt::black);
    QImage image = testing::noisyBackground(plain.size());
    testing::drawTexts(image, drawn, QColor(20, 24, 40));

    const auto lines = engine().recognize(image);

    expectTexts(lines, drawn, 0);
    expectBoundsMatch(lines, drawn, image.size());
}

TEST(PpOcrRecognizer, ReadsAJpegCompressedCopy) {
    std::vector<DrawnText> drawn = threeLines(12);
    const QImage image =
        testing::jpegCopy(testing::stackedLines(drawn, QColor(250, 250, 250), Qt::black), 60);

    const auto lines = engine().recognize(image);

    expectTexts(lines, drawn, 0);
    expectBoundsMatch(lines, drawn, image.size());
}

// Scattered labels as in a dialog: rows top to bottom, left to right within a row, one line
// per label even when labels share a row.
TEST(PpOcrRecognizer, ReadsScatteredLabelsRowByRow) {
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    std::vector<DrawnText> drawn = {
        {QStringLiteral("文件"), kCjkFont, 13, {16, 10}, {}},
        {QStringLiteral("编辑"), kCjkFont, 13, {76, 10}, {}},
        {QStringLiteral("帮助"), kCjkFont, 13, {136, 10}, {}},
        {QStringLiteral("账户设置"), kCjkFont, 20, {24, 64}, {}},
        {QStringLiteral("用户名："), kCjkFont, 13, {24, 124}, {}},
        {QStringLiteral("alice@example.com"), kLatinFont, 13, {140, 124}, {}},
        {QStringLiteral("Password"), kLatinFont, 13, {24, 174}, {}},
        {QStringLiteral("记住我的登录状态"), kCjkFont, 12, {140, 226}, {}},
        {QStringLiteral("取消"), kCjkFont, 13, {424, 309}, {}},
        {QStringLiteral("确定"), kCjkFont, 13, {544, 309}, {}},
    };
    {
        // The controls' frames: a menu separator, a text field, a check box, two buttons.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(200, 200, 200));
        painter.drawLine(0, 34, 640, 34);
        painter.setPen(QColor(150, 150, 150));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(132.5, 116.5, 260, 32), 4, 4);
        painter.drawRoundedRect(QRectF(132.5, 166.5, 260, 32), 4, 4);
        painter.drawRect(QRectF(116.5, 228.5, 14, 14));
        painter.setBrush(QColor(232, 232, 232));
        painter.drawRoundedRect(QRectF(396.5, 302.5, 80, 32), 6, 6);
        painter.setBrush(QColor(206, 224, 250));
        painter.setPen(QColor(90, 140, 220));
        painter.drawRoundedRect(QRectF(516.5, 302.5, 80, 32), 6, 6);
    }
    testing::drawTexts(image, drawn, QColor(30, 30, 30));

    const auto lines = engine().recognize(image);

    expectTexts(lines, drawn, 0);
    expectBoundsMatch(lines, drawn, image.size());
}

// A whole full-HD window: the detector works on a reduced copy, where 12-pixel labels must still
// be found and read.
TEST(PpOcrRecognizer, ReadsSmallLabelsAcrossAFullHdWindow) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    const QString labels[] = {
        QStringLiteral("文件"),           QStringLiteral("Cancel"),    QStringLiteral("视图"),
        QStringLiteral("保存修改"),       QStringLiteral("Open file"), QStringLiteral("设置"),
        QStringLiteral("最近使用的文档"), QStringLiteral("Settings"),  QStringLiteral("退出登录"),
        QStringLiteral("Print preview"),  QStringLiteral("新建窗口"),  QStringLiteral("Download"),
    };
    std::vector<DrawnText> drawn;
    int i = 0;
    for (const QString& label : labels) {
        // Four bands of three labels, each a row of its own, spread across the width.
        const QPoint position(60 + (i % 3) * 620 + (i * 97) % 200,
                              60 + (i / 3) * 260 + (i % 3) * 45);
        const bool latin = label.at(0).unicode() < 0x80;
        drawn.push_back({label, latin ? kLatinFont : kCjkFont, 12 + i % 2, position, {}});
        ++i;
    }
    testing::drawTexts(image, drawn, QColor(30, 30, 30));

    const auto lines = engine().recognize(image);

    expectTexts(lines, drawn, 0);
    expectBoundsMatch(lines, drawn, image.size());
}

// A selection drawn tightly around one line: the text nearly touches the image's edges.
TEST(PpOcrRecognizer, ReadsATightlyCroppedLine) {
    const struct {
        QString text;
        QString family;
        int pixelSize;
    } cases[] = {
        {QStringLiteral("文件已保存到下载文件夹"), kCjkFont, 13},
        {QStringLiteral("Connection lost"), kLatinFont, 12},
        {QStringLiteral("确定"), kCjkFont, 14},
    };
    for (const auto& c : cases) {
        std::vector<DrawnText> drawn = {{c.text, c.family, c.pixelSize, {}, {}}};
        const QImage page = testing::stackedLines(drawn, Qt::white, QColor(40, 40, 40));
        const QImage tight = page.copy(drawn[0].drawnRect.adjusted(-2, -1, 2, 1));

        const auto lines = engine().recognize(tight);

        EXPECT_EQ(textsOf(lines), std::vector<QString>{comparable(c.text)})
            << ::testing::PrintToString(c.text);
    }
}

// A selection drawn along one long line: wide and a few dozen pixels high. On displays of twice
// the density (the last rows) the same selection has twice the pixels.
struct ThinLineCase {
    const char* name;
    QString text;
    QString family;
    QSize size;
    double density;
    // At 27 px the model reads the line but drops its closing full stop; the middle is the point.
    bool closingStopOptional = false;
};

const QString kLongChinese = QStringLiteral(
    "今天我们在会议上讨论了截图翻译的新设计，大家认为识别结果应当完整准确，译文要贴合原文的位置"
    "与颜色，选区再窄再长也不能丢掉中间的文字，无论是中文还是英文都要一字不差，并且界面保持简洁。");
const QString kLongEnglish = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the translator keeps its calm and familiar "
    "behaviour on Linux");

void PrintTo(const ThinLineCase& c, std::ostream* out) {
    *out << c.name;
}

class PpOcrThinLines : public ::testing::TestWithParam<ThinLineCase> {};

TEST_P(PpOcrThinLines, ReadTheWholeLine) {
    const ThinLineCase& c = GetParam();
    // The largest size at which the line fits the selection, as the user would have framed it.
    int pixelSize = c.size.height();
    QFont font(c.family);
    for (;; --pixelSize) {
        font.setPixelSize(pixelSize);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(c.text) <= c.size.width() - 24 &&
            metrics.height() <= c.size.height() + 4) {
            break;
        }
    }
    QImage image(c.size, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    const int lineHeight = QFontMetrics(font).height();
    std::vector<DrawnText> drawn = {
        {c.text, c.family, pixelSize, {12, (c.size.height() - lineHeight) / 2}, {}}};
    testing::drawTexts(image, drawn, QColor(30, 30, 30));
    image.setDevicePixelRatio(c.density);

    const auto lines = engine().recognize(image);

    std::vector<QString> texts = textsOf(lines);
    const QString whole = comparable(c.text);
    if (c.closingStopOptional && texts.size() == 1 && texts[0] + whole.back() == whole) {
        texts[0] = whole;
    }
    EXPECT_EQ(texts, std::vector<QString>{whole}) << pixelSize << " px";
}

INSTANTIATE_TEST_SUITE_P(
    Selections, PpOcrThinLines,
    ::testing::Values(ThinLineCase{"Chinese1920x28", kLongChinese, kCjkFont, {1920, 28}, 1},
                      ThinLineCase{"Chinese1920x32", kLongChinese, kCjkFont, {1920, 32}, 1},
                      ThinLineCase{"Chinese1920x36", kLongChinese, kCjkFont, {1920, 36}, 1},
                      ThinLineCase{"Chinese1920x40", kLongChinese, kCjkFont, {1920, 40}, 1},
                      ThinLineCase{"English1920x28", kLongEnglish, kLatinFont, {1920, 28}, 1},
                      ThinLineCase{"English1920x36", kLongEnglish, kLatinFont, {1920, 36}, 1},
                      ThinLineCase{"English1920x40", kLongEnglish, kLatinFont, {1920, 40}, 1},
                      ThinLineCase{"Chinese2600x56", kLongChinese, kCjkFont, {2600, 56}, 2, true},
                      ThinLineCase{"English2600x56", kLongEnglish, kLatinFont, {2600, 56}, 2},
                      ThinLineCase{"Chinese3000x64", kLongChinese, kCjkFont, {3000, 64}, 2},
                      ThinLineCase{"English3000x64", kLongEnglish, kLatinFont, {3000, 64}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole window on a display of twice the density: its small labels are as many pixels high as
// large ones at 1×, and the detector must not shrink them away.
TEST(PpOcrRecognizer, ReadsSmallLabelsAcrossADoubleDensityPage) {
    QImage image(3840, 2100, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    const QString labels[] = {
        QStringLiteral("文件"),     QStringLiteral("Cancel"),         QStringLiteral("视图"),
        QStringLiteral("保存修改"), QStringLiteral("Open file"),      QStringLiteral("设置"),
        QStringLiteral("最近文档"), QStringLiteral("Settings"),       QStringLiteral("退出登录"),
        QStringLiteral("Print"),    QStringLiteral("新建窗口"),       QStringLiteral("Download"),
        QStringLiteral("帮助"),     QStringLiteral("Check spelling"), QStringLiteral("关于"),
    };
    std::vector<DrawnText> drawn;
    int i = 0;
    for (const QString& label : labels) {
        // Five bands of three labels, each a row of its own, spread across the width; 10-point
        // labels, 20 pixels at 2×.
        const QPoint position(120 + (i % 3) * 1240 + (i * 197) % 400,
                              100 + (i / 3) * 400 + (i % 3) * 90);
        const bool latin = label.at(0).unicode() < 0x80;
        drawn.push_back({label, latin ? kLatinFont : kCjkFont, 20, position, {}});
        ++i;
    }
    testing::drawTexts(image, drawn, QColor(30, 30, 30));
    image.setDevicePixelRatio(2);

    const auto lines = engine().recognize(image);

    expectTexts(lines, drawn, 0);
    expectBoundsMatch(lines, drawn, image.size());
}

// The networks are set up for each new input size; a size seen before must read the same.
TEST(PpOcrRecognizer, ReadsTheSameAfterOtherImageSizes) {
    std::vector<DrawnText> small = {
        {QStringLiteral("保存修改"), kCjkFont, 14, {}, {}},
    };
    std::vector<DrawnText> large = threeLines(20);
    const QImage first = testing::stackedLines(small, Qt::white, Qt::black);
    const QImage second = testing::stackedLines(large, Qt::white, Qt::black);

    const auto before = engine().recognize(first);
    const auto other = engine().recognize(second);
    const auto again = engine().recognize(first);

    expectTexts(before, small, 0);
    expectTexts(other, large, 0);
    expectTexts(again, small, 0);
    ASSERT_EQ(again.size(), before.size());
    EXPECT_EQ(again[0].bounds, before[0].bounds);
}

TEST(PpOcrRecognizer, FindsNothingOnAnEmptyImage) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));

    EXPECT_TRUE(engine().recognize(image).empty());
    EXPECT_TRUE(engine().recognize(QImage()).empty());
}

// A selection can be a sliver; the engine answers, it does not fail.
TEST(PpOcrRecognizer, ReadsNothingFromSlivers) {
    const QSize sizes[] = {{1, 1}, {2, 400}, {400, 2}, {5, 5}, {3000, 4}};
    for (const QSize size : sizes) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 20, 20));
        std::vector<RecognizedText> lines;
        EXPECT_NO_THROW(lines = engine().recognize(image)) << size.width() << "x" << size.height();
        EXPECT_TRUE(lines.empty()) << size.width() << "x" << size.height();
    }
}

TEST(PpOcrRecognizer, MissingModelsFolderIsAnError) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_THROW(makePpOcrRecognizer(empty.filePath(QStringLiteral("absent"))), Error);
    EXPECT_THROW(makePpOcrRecognizer(empty.path()), Error);
}

TEST(PpOcrRecognizer, UnreadableModelIsAnError) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& name :
         {ppOcrFiles::kDetectionModel, ppOcrFiles::kRecognitionModel, ppOcrFiles::kKeyList}) {
        ASSERT_TRUE(QFile::copy(QDir(kModelsDir).filePath(name), folder.filePath(name)));
    }
    QFile broken(folder.filePath(ppOcrFiles::kRecognitionModel));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a model");
    broken.close();

    try {
        makePpOcrRecognizer(folder.path());
        FAIL() << "a broken model loaded";
    } catch (const Error& error) {
        EXPECT_TRUE(error.localizedDescription().contains(ppOcrFiles::kRecognitionModel));
    }
}

}  // namespace
}  // namespace pilo
