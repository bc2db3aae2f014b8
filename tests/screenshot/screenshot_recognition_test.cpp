// recognizeScreenshotLines around an engine whose findings the test sets: order, dropped empty
// lines, colours per line, and the two failures.
#include "fakes/fake_text_recognizer.h"
#include "platform/gateway_error.h"
#include "screenshot/screenshot_recognition.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// 200 × 100: the top half white with black text, the bottom half navy with yellow text.
QImage twoBands() {
    // The black bar covers rows 20..29 on white and the yellow bar rows 70..79 on navy, so each
    // band holds one background colour and one foreground colour.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(20, 20, 100, 10), Qt::black);
    painter.fillRect(QRect(0, 50, 200, 50), QColor(0, 0, 80));
    painter.fillRect(QRect(20, 70, 100, 10), QColor(255, 255, 0));
    return image;
}

TEST(RecognizeScreenshotLines, OneLinePerObservationInTheEnginesOrderWithItsOwnColours) {
    test::FakeTextRecognizer engine;
    // Deliberately not top to bottom: the engine's order is kept as it is.
    engine.lines = {{QStringLiteral("下面"), Rect(0.05, 0.1, 0.6, 0.2)},
                    {QString(), Rect(0.05, 0.4, 0.6, 0.2)},
                    {QStringLiteral("Top line"), Rect(0.05, 0.6, 0.6, 0.2)}};
    // Bounds are fractions of the image, with y counted from the bottom. For example, 0.1..0.3 of
    // 100 rows is pixel rows 70..90, the navy band with the yellow bar, while 0.6..0.8 is rows
    // 20..40, white with the black bar. The middle line has empty text and is dropped.
    const QImage image = twoBands();
    const std::vector<ScreenshotLine> lines = recognizeScreenshotLines(image, engine);

    // The engine is called once, with the image unchanged.
    ASSERT_EQ(engine.images.size(), 1u);
    EXPECT_EQ(engine.images[0], image);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral("下面"));
    EXPECT_EQ(lines[0].bounds, Rect(0.05, 0.1, 0.6, 0.2));
    EXPECT_EQ(lines[0].background, QColor(0, 0, 80));
    EXPECT_EQ(lines[0].foreground, QColor(255, 255, 0));
    EXPECT_EQ(lines[1].text, QStringLiteral("Top line"));
    EXPECT_EQ(lines[1].bounds, Rect(0.05, 0.6, 0.6, 0.2));
    EXPECT_EQ(lines[1].background, QColor(255, 255, 255));
    EXPECT_EQ(lines[1].foreground, QColor(0, 0, 0));
}

// A result whose only line has empty text yields no lines at all.
TEST(RecognizeScreenshotLines, NothingFoundGivesNoLines) {
    test::FakeTextRecognizer engine;
    engine.lines = {{QString(), Rect(0, 0, 1, 1)}};
    EXPECT_TRUE(recognizeScreenshotLines(twoBands(), engine).empty());
}

TEST(RecognizeScreenshotLines, FailuresCarryTheirMessagesAndUnreadablePixelsStopBeforeTheEngine) {
    test::FakeTextRecognizer engine;
    // An engine failure surfaces as GatewayError with the engine's own message unchanged.
    engine.failure = QStringLiteral("文字识别失败，请重新选择区域。");
    try {
        recognizeScreenshotLines(twoBands(), engine);
        FAIL() << "no error";
    } catch (const GatewayError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("文字识别失败，请重新选择区域。"));
    }

    // A null image fails with the pixel-reading message before the engine receives any image,
    // which the empty images list confirms.
    test::FakeTextRecognizer unused;
    try {
        recognizeScreenshotLines(QImage(), unused);
        FAIL() << "no error";
    } catch (const GatewayError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("无法读取截屏颜色，请重新选择区域。"));
    }
    EXPECT_TRUE(unused.images.empty());
}

}  // namespace
}  // namespace pilo
