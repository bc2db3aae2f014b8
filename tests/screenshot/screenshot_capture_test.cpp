#include "fakes/fake_screen_capture.h"
#include "fakes/geometry_printing.h"
#include "platform/gateway_error.h"
#include "screenshot/screenshot_capture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace pilo {
namespace {

using Outcome = test::FakeScreenCapture::Outcome;
using namespace std::chrono_literals;

// The primary display, one to its left reaching lower, and one above it.
const std::vector<Rect> kFrames{
    {0, 0, 1920, 1080}, {-1280, -300, 1280, 1024}, {200, 1080, 1440, 900}};
constexpr double kPrimaryTop = 1080;

TEST(ScreenshotCaptureRect, FlipsAtThePrimaryTop) {
    EXPECT_EQ(screenshotCaptureRect(kFrames[0], kPrimaryTop), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(screenshotCaptureRect(kFrames[1], kPrimaryTop), Rect(-1280, 356, 1280, 1024));
    EXPECT_EQ(screenshotCaptureRect(kFrames[2], kPrimaryTop), Rect(200, -900, 1440, 900));
    EXPECT_EQ(screenshotCaptureRect({10, 20, 30, 40}, 0), Rect(10, -60, 30, 40));
}

TEST(CaptureDisplaysInParallel, AsksEachDisplayOnceOffTheCallingThreadWithItsCaptureRect) {
    std::mutex mutex;
    std::vector<std::pair<Rect, std::size_t>> asked;
    bool onCallingThread = false;
    QThread* const caller = QThread::currentThread();
    const auto displays = captureDisplaysInParallel(
        kFrames, kPrimaryTop, [&](const Rect& captureRect, std::size_t index) {
            std::lock_guard lock(mutex);
            asked.emplace_back(captureRect, index);
            onCallingThread = onCallingThread || QThread::currentThread() == caller;
            QImage image(static_cast<int>(index) + 1, 1, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        });
    std::sort(asked.begin(), asked.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_EQ(asked.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(asked[index].second, index);
        EXPECT_EQ(asked[index].first, screenshotCaptureRect(kFrames[index], kPrimaryTop));
        EXPECT_EQ(displays[index].frame, kFrames[index]);
        EXPECT_EQ(displays[index].image.width(), static_cast<int>(index) + 1);
    }
    EXPECT_FALSE(onCallingThread);
    EXPECT_TRUE(captureDisplaysInParallel({}, 0, [](const Rect&, std::size_t) -> QImage {
                    ADD_FAILURE() << "no display to capture";
                    return {};
                }).empty());
}

// Display 0 answers only after display 1, and display 1 only after display 2: the answers
// arrive in reverse, which also needs all three to run at the same time.
void answerInReverse(std::vector<test::FakeScreenCapture::Script>& scripts) {
    for (std::size_t index = 0; index + 1 < scripts.size(); ++index) {
        auto gate = std::make_shared<test::Gate>();
        scripts[index].after = gate;
        scripts[index + 1].opens = gate;
    }
}

TEST(CaptureDisplays, KeepsScreenOrderWhenTheDisplaysAnswerInReverse) {
    test::FakeScreenCapture capture;
    const std::vector<QColor> colours{Qt::red, Qt::green, Qt::blue};
    for (std::size_t index = 0; index < kFrames.size(); ++index) {
        capture.scripts.push_back(
            {screenshotCaptureRect(kFrames[index], kPrimaryTop), Outcome::image, colours[index]});
    }
    answerInReverse(capture.scripts);
    // The left display has twice the density; the third has no scale given and counts as 1.
    const auto displays = captureDisplays(kFrames, kPrimaryTop, {1, 2}, capture);
    ASSERT_EQ(displays.size(), 3u);
    const std::vector<QSize> sizes{{1920, 1080}, {2560, 2048}, {1440, 900}};
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(displays[index].frame, kFrames[index]);
        EXPECT_EQ(displays[index].image.size(), sizes[index]);
        EXPECT_EQ(displays[index].image.pixelColor(0, 0), colours[index]);
    }
}

struct FailureCase {
    const char* name;
    std::vector<Outcome> outcomes;
    // The message of the failure thrown; it is a GatewayError unless a scripted error was thrown.
    QString message;
    bool gatewayError;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CaptureFailure : public ::testing::TestWithParam<FailureCase> {};

// Every display is waited for; then the first failure in screen order is the answer, even when a
// later display failed earlier, and no display images come back.
TEST_P(CaptureFailure, ThrowsTheFirstFailureInScreenOrder) {
    test::FakeScreenCapture capture;
    for (std::size_t index = 0; index < GetParam().outcomes.size(); ++index) {
        capture.scripts.push_back({screenshotCaptureRect(kFrames[index], kPrimaryTop),
                                   GetParam().outcomes[index], Qt::gray,
                                   QStringLiteral("display %1 failed").arg(index)});
    }
    answerInReverse(capture.scripts);
    // A hanging display never opens its gate: the one before it then waits for nothing.
    for (std::size_t index = 0; index + 1 < capture.scripts.size(); ++index) {
        if (capture.scripts[index + 1].outcome == Outcome::hang)
            capture.scripts[index].after.reset();
    }
    std::optional<QString> message;
    bool gatewayError = false;
    try {
        const auto displays = captureDisplaysInParallel(
            kFrames, kPrimaryTop, limitedDisplayCapture(capture, {1, 1, 1}, 2000ms));
        ADD_FAILURE() << displays.size() << " displays came back";
    } catch (const GatewayError& error) {
        message = error.message();
        gatewayError = true;
    } catch (const Error& error) {
        message = error.localizedDescription();
    }
    capture.releaseHangs();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->toStdString(), GetParam().message.toStdString());
    EXPECT_EQ(gatewayError, GetParam().gatewayError);
    EXPECT_EQ(capture.calls().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFailure,
    ::testing::Values(FailureCase{"two_errors",
                                  {Outcome::image, Outcome::error, Outcome::error},
                                  "display 1 failed",
                                  false},
                      FailureCase{"no_image",
                                  {Outcome::image, Outcome::noImage, Outcome::error},
                                  screenshotCaptureMessages::kUnreadable,
                                  true},
                      FailureCase{"hang_before_error",
                                  {Outcome::image, Outcome::hang, Outcome::error},
                                  screenshotCaptureMessages::kTimeout,
                                  true},
                      FailureCase{"error_before_hang",
                                  {Outcome::error, Outcome::image, Outcome::hang},
                                  "display 0 failed",
                                  false},
                      FailureCase{"last_hangs",
                                  {Outcome::image, Outcome::image, Outcome::hang},
                                  screenshotCaptureMessages::kTimeout,
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// A display that never answers is given up after the limit, and its capture left behind; the
// service is asked again next time.
TEST(CaptureDisplays, ADisplayThatNeverAnswersGivesTheTimeoutMessage) {
    test::FakeScreenCapture capture;
    capture.scripts.push_back({screenshotCaptureRect(kFrames[0], kPrimaryTop), Outcome::hang});
    const DisplayCapture limited = limitedDisplayCapture(capture, {}, 50ms);
    try {
        limited(screenshotCaptureRect(kFrames[0], kPrimaryTop), 0);
        ADD_FAILURE() << "an image came back";
    } catch (const GatewayError& error) {
        EXPECT_EQ(error.message().toStdString(), screenshotCaptureMessages::kTimeout.toStdString());
    }
    // The same display answers once it is no longer stuck.
    capture.releaseHangs();
    capture.scripts.clear();
    EXPECT_EQ(limitedDisplayCapture(capture, {})(screenshotCaptureRect(kFrames[0], kPrimaryTop), 0)
                  .size(),
              QSize(1920, 1080));
}

}  // namespace
}  // namespace pilo
