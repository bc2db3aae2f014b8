// A screenshot run from start to overlay with the platform faked: time, screens, recognition and
// the service are the test's, so every step and every late answer can be placed exactly.
#include "screenshot/screenshot_flow.h"

#include "common/event_loop.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_screenshot_selection_surface.h"
#include "platform/gateway_error.h"
#include "platform/key_codes.h"
#include "screenshot/screenshot_flow_doubles.h"
#include "screenshot/screenshot_texts.h"

#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using namespace std::chrono_literals;
using test::FakeScreenshotHost;
using test::OverlayLog;
namespace texts = screenshot_texts;

// Builds the flow over the fake platform and host with two factories. One records each selection
// session it makes; the other returns a FakeOverlay wired to a fresh OverlayLog kept in overlays.
// By default recognition reads two lines, Chinese then English.
class ScreenshotFlowTest : public testing::Test {
  protected:
    ScreenshotFlowTest() {
        flow = std::make_unique<ScreenshotFlow>(
            platform.services, host,
            [this](std::vector<ScreenshotDisplay> displays, std::vector<Rect> frames) {
                ++sessionsMade;
                auto made = std::make_unique<ScreenshotSelectionSession>(
                    std::move(displays), std::move(frames),
                    std::make_unique<test::FakeScreenshotSelectionSurface>());
                // The flow owns the session; this raw pointer only lets the test drive it.
                session = made.get();
                return made;
            },
            [this](const Rect& selection, const std::vector<ScreenshotDisplay>&,
                   std::optional<QImage> original) {
                auto log = std::make_shared<OverlayLog>();
                log->selection = selection;
                // False when the selection could not be cropped from any captured display.
                log->hadImage = original.has_value();
                overlays.push_back(log);
                return std::make_unique<test::FakeOverlay>(log);
            });
        // This order is the order in which the texts are sent for translation. The rectangles lie
        // in the unit square.
        platform.textRecognizer.lines = {{"你好", Rect(0.1, 0.55, 0.8, 0.35)},
                                         {"hello world", Rect(0.1, 0.1, 0.8, 0.35)}};
    }

    // During a run, and while an overlay is open, the flow holds Escape as a hot key with no
    // modifiers; this tells whether it holds it now.
    bool escapeRegistered() const {
        for (const auto& combination : platform.hotKeys.registered()) {
            if (combination.keyCode == kKeyCodeEscape && combination.modifiers == 0) return true;
        }
        return false;
    }

    // Start, wait out the delay, and wait for the capture to come back.
    void startAndCapture() {
        // A failed capture reports a status instead of making a session, so the wait ends on
        // either. Clearing session keeps a pointer from an earlier run from ending the wait at
        // once.
        const std::size_t statusesBefore = host.statuses.size();
        session = nullptr;
        flow->beginScreenshotTranslation();
        // Advancing the fake clock by exactly the delay is what fires the capture.
        platform.clock.advance(ScreenshotFlow::kCaptureDelay);
        ASSERT_TRUE(test::waitUntil(
            [&] { return session != nullptr || host.statuses.size() > statusesBefore; }));
    }

    // Select a region and wait until recognition has answered.
    void select(const Rect& rect = Rect(100, 100, 400, 100)) {
        ASSERT_NE(session, nullptr);
        // Cleared before finishing, so the next startAndCapture waits for a session of its own.
        ScreenshotSelectionSession* selecting = session;
        session = nullptr;
        const std::size_t overlaysBefore = overlays.size();
        const std::size_t translationsBefore = host.translations.size();
        // Finishing the selection makes the overlay at once, before recognition answers.
        selecting->finish(rect);
        ASSERT_EQ(overlays.size(), overlaysBefore + 1);
        // Either an overlay update (an error or the translating heading) or a service request
        // shows recognition has answered.
        ASSERT_TRUE(test::waitUntil([&] {
            return !overlays.back()->updates.empty() ||
                   host.translations.size() > translationsBefore;
        }));
    }

    // Up to the translation call.
    void runToTranslation() {
        const std::size_t before = host.translations.size();
        ASSERT_NO_FATAL_FAILURE(startAndCapture());
        ASSERT_NO_FATAL_FAILURE(select());
        ASSERT_EQ(host.translations.size(), before + 1);
    }

    // Sent through QCoreApplication to a plain object, so only application-wide handling can take
    // it, wherever the focus is.
    void pressEscapeInApplication() {
        QObject target;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &escape);
        EXPECT_TRUE(escape.isAccepted());
    }

    QTemporaryDir dir;
    test::FakePlatform platform{dir.path() + QStringLiteral("/trash")};
    FakeScreenshotHost host;
    std::unique_ptr<ScreenshotFlow> flow;
    ScreenshotSelectionSession* session = nullptr;
    int sessionsMade = 0;
    // Shared with the overlays, so each log stays readable after the flow drops its overlay.
    std::vector<std::shared_ptr<OverlayLog>> overlays;
};

TEST_F(ScreenshotFlowTest, RunsFromTheHotKeyToTranslationsCapitalisedPerLine) {
    host.style = CapitalizationStyle::upperFirst;
    flow->beginScreenshotTranslation();
    EXPECT_TRUE(flow->screenshotInProgress());
    EXPECT_EQ(host.inProgressChanges, std::vector<bool>{true});
    // Beginning stops any fold animation and hides the windows before anything is captured.
    EXPECT_EQ(host.calls, QStringList({"cancelFoldAnimation", "orderOut"}));
    EXPECT_TRUE(escapeRegistered());
    EXPECT_TRUE(flow->handlesEscape());

    // Nothing is captured before 0.12 s have passed on the clock.
    platform.clock.advance(119ms);
    test::spinFor(30);
    EXPECT_TRUE(platform.screenCapture.calls().empty());
    platform.clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return session != nullptr; }));
    ASSERT_EQ(platform.screenCapture.calls().size(), 1u);
    // One capture, for the fake platform's single 1920×1080 display, plus one window-list query.
    EXPECT_EQ(platform.screenCapture.calls()[0].displayRect, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(platform.windowList.calls.size(), 1u);
    EXPECT_EQ(flow->selectionSession(), session);

    select(Rect(100, 100, 400, 100));
    ASSERT_EQ(overlays.size(), 1u);
    const auto& overlay = overlays[0];
    EXPECT_EQ(overlay->selection, Rect(100, 100, 400, 100));
    EXPECT_TRUE(overlay->hadImage);
    EXPECT_EQ(overlay->shows, 1);
    ASSERT_EQ(platform.textRecognizer.images.size(), 1u);
    // At scale 1 the crop has the selection's 400×100 size.
    EXPECT_EQ(platform.textRecognizer.images[0].size(), QSize(400, 100));
    ASSERT_EQ(overlay->lineSets.size(), 1u);
    EXPECT_EQ(overlay->lineSets[0].size(), 2u);
    EXPECT_EQ(overlay->updates, std::vector<OverlayLog::Update>({{texts::kTranslating, false}}));
    ASSERT_EQ(host.translations.size(), 1u);
    // Texts go as separate lines in recognition order; the direction must be the one computed from
    // them joined with a newline.
    EXPECT_EQ(host.translations[0].texts, QStringList({"你好", "hello world"}));
    EXPECT_EQ(host.translations[0].direction, translationDirection("你好\nhello world"));
    EXPECT_TRUE(flow->screenshotInProgress());

    host.calls.clear();
    // The completion runs synchronously. With upperFirst, "hello" becomes "Hello" and "你好世界" is
    // left as it is.
    host.translations[0].completion(QStringList({"hello", "你好世界"}));
    EXPECT_FALSE(flow->screenshotInProgress());
    // The run ends when the answer arrives, not when the overlay closes.
    EXPECT_EQ(host.calls, QStringList({"clearIdle"}));
    ASSERT_EQ(overlay->translationSets.size(), 1u);
    EXPECT_EQ(overlay->translationSets[0], QStringList({"Hello", "你好世界"}));
    // The overlay keeps the Escape handling until it is closed.
    EXPECT_TRUE(escapeRegistered());

    host.calls.clear();
    flow->overlay()->close();
    // Closing records clearIdle, brings back the window that was visible before the run, and
    // records clearIdle again.
    EXPECT_EQ(host.calls, QStringList({"clearIdle", "frontWindow", "clearIdle"}));
    EXPECT_EQ(flow->overlay(), nullptr);
    EXPECT_FALSE(escapeRegistered());
    EXPECT_FALSE(flow->handlesEscape());
    EXPECT_TRUE(host.statuses.empty());
    // The overlay is destroyed only after close returns, so the test waits for its log to say so.
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->alive; }));
}

// A line already in the language the run translates into, which the service sent back as it was,
// stays as captured (a null text for the overlay); one in the run's own language is painted.
TEST_F(ScreenshotFlowTest, ALineTheServiceLeftInTheOtherLanguageStaysAsCaptured) {
    host.style = CapitalizationStyle::upperFirst;
    flow->beginScreenshotTranslation();
    platform.clock.advance(120ms);
    ASSERT_TRUE(test::waitUntil([&] { return session != nullptr; }));
    select(Rect(100, 100, 400, 100));
    ASSERT_EQ(host.translations.size(), 1u);
    // Into Chinese. The answer below returns both lines unchanged: "你好" is already in that
    // language and yields a null entry, while English "hello world" is painted capitalised as
    // "Hello world".
    ASSERT_EQ(host.translations[0].direction, TranslationDirection::enToZh);
    host.translations[0].completion(QStringList({"你好", "hello world"}));
    const auto& overlay = overlays[0];
    ASSERT_EQ(overlay->translationSets.size(), 1u);
    ASSERT_EQ(overlay->translationSets[0].size(), 2);
    EXPECT_TRUE(overlay->translationSets[0][0].isNull());
    EXPECT_EQ(overlay->translationSets[0][1], QStringLiteral("Hello world"));
}

struct BlockerCase {
    const char* name;
    ScreenshotBlockers blockers;
};

class ScreenshotFlowGuards : public ScreenshotFlowTest,
                             public testing::WithParamInterface<BlockerCase> {};

// Any single blocker refuses the hot key before anything is touched: one wait status, no host
// calls, no Escape and no capture timer on the clock.
TEST_P(ScreenshotFlowGuards, RefuseWithTheWaitMessageAndChangeNothing) {
    host.blockers = GetParam().blockers;
    flow->beginScreenshotTranslation();
    EXPECT_EQ(host.statuses,
              std::vector<FakeScreenshotHost::Status>({{texts::kWaitForCurrentOperation, true}}));
    EXPECT_FALSE(flow->screenshotInProgress());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(escapeRegistered());
    EXPECT_EQ(platform.clock.pendingCount(), 0u);
}

// Spaces become underscores because gtest names may hold only letters, digits and underscores, so
// "fold animation" runs as fold_animation.
INSTANTIATE_TEST_SUITE_P(Table, ScreenshotFlowGuards,
                         testing::Values(BlockerCase{"update", {.updateInstalling = true}},
                                         BlockerCase{"translation", {.translating = true}},
                                         BlockerCase{"fold animation", {.foldAnimating = true}},
                                         BlockerCase{"account", {.accountBusy = true}},
                                         BlockerCase{"sheet", {.sheetShown = true}}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(ScreenshotFlowTest, HotKeyWhilePreparingOrSelectingOnlySaysWait) {
    flow->beginScreenshotTranslation();
    // The run's ID, which a second hot key press must not replace.
    const QUuid run = flow->screenshotRequestID();
    flow->beginScreenshotTranslation();
    EXPECT_EQ(host.statuses,
              std::vector<FakeScreenshotHost::Status>({{texts::kWaitForCurrentOperation, true}}));
    EXPECT_EQ(flow->screenshotRequestID(), run);
    platform.clock.advance(ScreenshotFlow::kCaptureDelay);
    ASSERT_TRUE(test::waitUntil([&] { return session != nullptr; }));
    // A third press, during selection, only adds a second wait status: one session and one
    // orderOut in all.
    flow->beginScreenshotTranslation();
    EXPECT_EQ(host.statuses.size(), 2u);
    EXPECT_EQ(sessionsMade, 1);
    EXPECT_EQ(host.calls.count("orderOut"), 1);
}

TEST_F(ScreenshotFlowTest, WithoutScreenRecordingPermissionOnlyTheAlertShows) {
    platform.screenCapture.accessGranted = false;
    flow->beginScreenshotTranslation();
    // Without access the flow asks once, shows only the alert and schedules nothing.
    EXPECT_EQ(platform.screenCapture.accessRequests, 1);
    EXPECT_EQ(host.calls, QStringList({"permissionAlert"}));
    EXPECT_FALSE(flow->screenshotInProgress());
    EXPECT_EQ(platform.clock.pendingCount(), 0u);

    // Granted when asked: the run goes on.
    platform.screenCapture.grantsOnRequest = true;
    host.calls.clear();
    flow->beginScreenshotTranslation();
    EXPECT_EQ(host.calls, QStringList({"cancelFoldAnimation", "orderOut"}));
    EXPECT_TRUE(flow->screenshotInProgress());
}

TEST_F(ScreenshotFlowTest, CaptureFailureRestoresTheWindowsAndSaysSoInTheStatus) {
    // The scripted error is for the whole 1920×1080 display.
    platform.screenCapture.scripts.push_back({Rect(0, 0, 1920, 1080),
                                              test::FakeScreenCapture::Outcome::error, Qt::gray,
                                              QStringLiteral("boom")});
    ASSERT_NO_FATAL_FAILURE(startAndCapture());
    EXPECT_EQ(sessionsMade, 0);
    EXPECT_EQ(host.statuses,
              std::vector<FakeScreenshotHost::Status>({{texts::kCaptureFailed, true}}));
    EXPECT_FALSE(flow->screenshotInProgress());
    // mid(2) skips the cancelFoldAnimation and orderOut recorded when the run began.
    EXPECT_EQ(host.calls.mid(2), QStringList({"frontWindow", "clearIdle"}));
    EXPECT_FALSE(escapeRegistered());
}

TEST_F(ScreenshotFlowTest, AMissingDisplayIsACaptureFailure) {
    // Two screens, but the screen list shrinks to one between asking and capturing is not
    // possible here: a display that delivers no image fails the whole capture instead.
    platform.screens.descriptions.push_back(
        {Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), 1, QStringLiteral("second")});
    platform.screenCapture.scripts.push_back(
        {Rect(1920, 56, 1280, 1024), test::FakeScreenCapture::Outcome::noImage});
    ASSERT_NO_FATAL_FAILURE(startAndCapture());
    EXPECT_EQ(sessionsMade, 0);
    EXPECT_EQ(host.statuses,
              std::vector<FakeScreenshotHost::Status>({{texts::kCaptureFailed, true}}));
}

TEST_F(ScreenshotFlowTest, CancelledSelectionRestoresTheWindowsWithoutAMessage) {
    ASSERT_NO_FATAL_FAILURE(startAndCapture());
    // Cancelling is not a failure: no status and no overlay, and the hidden windows come back.
    session->cancel();
    EXPECT_FALSE(flow->screenshotInProgress());
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_TRUE(overlays.empty());
    EXPECT_EQ(host.calls.mid(2), QStringList({"frontWindow", "clearIdle"}));
    EXPECT_EQ(flow->selectionSession(), nullptr);
    EXPECT_FALSE(escapeRegistered());
}

TEST_F(ScreenshotFlowTest, RegionWithoutImageShowsTheCropErrorOnTheOverlay) {
    ASSERT_NO_FATAL_FAILURE(startAndCapture());
    select(Rect(5000, 5000, 100, 100));  // off every display
    ASSERT_EQ(overlays.size(), 1u);
    // Without a crop there is no image and no recognition; the error goes to the overlay, not to
    // the status.
    EXPECT_FALSE(overlays[0]->hadImage);
    EXPECT_EQ(overlays[0]->updates, std::vector<OverlayLog::Update>({{texts::kCropFailed, true}}));
    EXPECT_FALSE(flow->screenshotInProgress());
    EXPECT_TRUE(platform.textRecognizer.images.empty());
    // The overlay stays up with the Escape handling until the user closes it.
    EXPECT_TRUE(escapeRegistered());
    // The main window stays hidden while the error overlay is up.
    EXPECT_FALSE(host.calls.contains("frontWindow"));
}

// arrange changes the fakes before the run. translated says whether the error arrives as the
// service's answer rather than before any request is made.
struct OverlayErrorCase {
    const char* name;
    std::function<void(test::FakePlatform&, FakeScreenshotHost&)> arrange;
    QString message;
    bool translated;
};

class ScreenshotFlowOverlayErrors : public ScreenshotFlowTest,
                                    public testing::WithParamInterface<OverlayErrorCase> {};

// Stacks count equal-height lines in the unit square, index 0 at the highest y. With count 4,
// index 0 sits at y 0.75 and index 3 at y 0, each 0.25 high.
std::vector<RecognizedText> manyLines(int count, const QString& text) {
    std::vector<RecognizedText> lines;
    for (int index = 0; index < count; ++index) {
        lines.push_back({text, Rect(0, 1.0 - (index + 1.0) / count, 1, 1.0 / count)});
    }
    return lines;
}

TEST_P(ScreenshotFlowOverlayErrors, ShowTheirMessageInRedAndEndTheRun) {
    const OverlayErrorCase& c = GetParam();
    c.arrange(platform, host);
    ASSERT_NO_FATAL_FAILURE(startAndCapture());
    ASSERT_NO_FATAL_FAILURE(select());
    if (c.translated) {
        ASSERT_EQ(host.translations.size(), 1u);
        // The service's error text must reach the overlay as given.
        host.translations[0].completion(Error(GatewayError(c.message)));
    } else {
        EXPECT_TRUE(host.translations.empty()) << "no service call";
    }
    ASSERT_EQ(overlays.size(), 1u);
    ASSERT_FALSE(overlays[0]->updates.empty());
    // back(), because a service error comes after the earlier translating update.
    EXPECT_EQ(overlays[0]->updates.back(), (OverlayLog::Update{c.message, true}));
    EXPECT_TRUE(overlays[0]->translationSets.empty());
    EXPECT_FALSE(flow->screenshotInProgress());
    // None of these errors reaches the host's status line.
    EXPECT_TRUE(host.statuses.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenshotFlowOverlayErrors,
    testing::Values(
        OverlayErrorCase{"recognition_failed",
                         [](test::FakePlatform& p, FakeScreenshotHost&) {
                             p.textRecognizer.failure = QStringLiteral("文字识别失败，请重试。");
                         },
                         QStringLiteral("文字识别失败，请重试。"), false},
        OverlayErrorCase{
            "nothing_recognised",
            [](test::FakePlatform& p, FakeScreenshotHost&) { p.textRecognizer.lines.clear(); },
            texts::kNothingRecognised, false},
        OverlayErrorCase{"too_many_scalars",
                         [](test::FakePlatform& p, FakeScreenshotHost&) {
                             // 3 lines of 1000 plus 2 newlines: 3002 scalars.
                             p.textRecognizer.lines = manyLines(3, QString(1000, QChar(u'字')));
                         },
                         QStringLiteral("选区文字超过 3000 字，请缩小选区后重试。"), false},
        OverlayErrorCase{"too_many_lines",
                         [](test::FakePlatform& p, FakeScreenshotHost&) {
                             // 201 one-character lines break the line limit while staying far
                             // under the character limit: 201 plus 200 newlines is 401.
                             p.textRecognizer.lines = manyLines(201, QStringLiteral("字"));
                         },
                         QStringLiteral("选区文字超过 200 行，请缩小选区后重试。"), false},
        OverlayErrorCase{
            "no_service_client",
            [](test::FakePlatform&, FakeScreenshotHost& h) { h.serviceClient = false; },
            texts::kNoServiceClient, false},
        OverlayErrorCase{"service_error", [](test::FakePlatform&, FakeScreenshotHost&) {},
                         QStringLiteral("服务暂时不可用，请稍后重试。"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine learns the selection's density: on a 2× display the same words have twice the
// pixels, and it may look at them at that size.
TEST_F(ScreenshotFlowTest, TheEngineGetsTheSelectionAtItsDisplaysDensity) {
    // Each pass cancels and waits for the run to end, so the next pass starts a fresh run at the
    // new scale.
    for (const double scale : {1.0, 2.0}) {
        platform.screens.descriptions[0].scale = scale;
        platform.textRecognizer.images.clear();
        ASSERT_NO_FATAL_FAILURE(startAndCapture());
        ASSERT_NO_FATAL_FAILURE(select(Rect(100, 100, 400, 100)));
        ASSERT_EQ(platform.textRecognizer.images.size(), 1u);
        const QImage& image = platform.textRecognizer.images[0];
        // At scale 2 the 400×100 selection arrives as 800×200 pixels with a device pixel ratio of
        // 2, so its logical size is unchanged.
        EXPECT_EQ(image.size(), QSize(400, 100) * scale);
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), scale);
        flow->cancelScreenshot();
        ASSERT_TRUE(test::waitUntil([&] { return !flow->screenshotInProgress(); }));
    }
}

TEST_F(ScreenshotFlowTest, ExactlyAtTheLimitsTheLinesAreSent) {
    // 200 lines, and 3000 scalars in all (199 of them newlines): both limits are inclusive.
    platform.textRecognizer.lines = manyLines(200, QString(14, QChar(u'字')));
    // 199 lines of 14 plus one of 15 make 2801 characters; 199 newlines bring the total to exactly
    // 3000.
    platform.textRecognizer.lines[0].text = QString(15, QChar(u'字'));
    ASSERT_NO_FATAL_FAILURE(runToTranslation());
    EXPECT_EQ(host.translations[0].texts.size(), 200);
}

TEST_F(ScreenshotFlowTest, EscapeDuringTheDelayCancelsAndNothingIsCaptured) {
    flow->beginScreenshotTranslation();
    platform.clock.advance(50ms);
    // The fake hot key service reports the Escape press as handled.
    ASSERT_TRUE(platform.hotKeys.press(kKeyCodeEscape, 0));
    EXPECT_FALSE(flow->screenshotInProgress());
    EXPECT_EQ(host.calls,
              QStringList({"cancelFoldAnimation", "orderOut", "frontWindow", "clearIdle"}));
    EXPECT_FALSE(escapeRegistered());
    // Well past the 120 ms delay, still no capture, so cancelling also dropped the pending timer.
    platform.clock.advance(500ms);
    test::spinFor(50);
    EXPECT_TRUE(platform.screenCapture.calls().empty());
    EXPECT_EQ(sessionsMade, 0);
}

TEST_F(ScreenshotFlowTest, EscapeDuringTheCaptureDropsTheLateResult) {
    // The gate holds the capture's result until it is opened, so Escape arrives while the capture
    // is outstanding.
    auto gate = std::make_shared<test::Gate>();
    platform.screenCapture.scripts.push_back(
        {Rect(0, 0, 1920, 1080), test::FakeScreenCapture::Outcome::image, Qt::gray, {}, gate});
    flow->beginScreenshotTranslation();
    platform.clock.advance(ScreenshotFlow::kCaptureDelay);
    ASSERT_TRUE(test::waitUntil([&] { return !platform.screenCapture.calls().empty(); }));
    pressEscapeInApplication();
    EXPECT_FALSE(flow->screenshotInProgress());
    // The result delivered after cancelling must make neither a session nor a status.
    gate->open();
    test::spinFor(200);
    EXPECT_EQ(sessionsMade, 0);
    EXPECT_TRUE(host.statuses.empty());
    // Escape is an ordinary key again.
    QObject target;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A QEvent starts out accepted, so it is ignored first; it stays ignored only if nothing in
    // the application takes Escape any more.
    escape.ignore();
    QCoreApplication::sendEvent(&target, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

TEST_F(ScreenshotFlowTest, LateTranslationAfterCloseOrANewRunIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(runToTranslation());
    // Kept so the first run's answer can be delivered after its overlay has closed.
    auto first = host.translations[0].completion;
    flow->overlay()->close();
    EXPECT_FALSE(flow->screenshotInProgress());
    first(QStringList({"late", "late"}));
    EXPECT_TRUE(overlays[0]->translationSets.empty());
    // The late answer changes neither the overlay nor the in-progress state.
    EXPECT_EQ(host.inProgressChanges, std::vector<bool>({true, false}));

    // A new run is under way when the old answer arrives.
    session = nullptr;
    ASSERT_NO_FATAL_FAILURE(runToTranslation());
    auto second = host.translations[1].completion;
    // The old completion must neither fill the new run's overlay nor end the run; only the new
    // run's own completion does.
    first(QStringList({"late", "late"}));
    EXPECT_TRUE(overlays[1]->translationSets.empty());
    EXPECT_TRUE(flow->screenshotInProgress());
    second(QStringList({"one", "two"}));
    ASSERT_EQ(overlays[1]->translationSets.size(), 1u);
    EXPECT_EQ(overlays[1]->translationSets[0], QStringList({"one", "two"}));
}

TEST_F(ScreenshotFlowTest, ANewRunClosesTheFinishedOverlayFirst) {
    ASSERT_NO_FATAL_FAILURE(runToTranslation());
    host.translations[0].completion(QStringList({"a", "b"}));
    host.calls.clear();
    session = nullptr;
    flow->beginScreenshotTranslation();
    // The finished overlay is closed as part of starting the next run.
    EXPECT_EQ(overlays[0]->closes, 1);
    // The old run's windows come back before the new run hides them again.
    EXPECT_EQ(host.calls, QStringList({"cancelFoldAnimation", "clearIdle", "frontWindow",
                                       "clearIdle", "orderOut"}));
    EXPECT_TRUE(flow->screenshotInProgress());
    EXPECT_TRUE(escapeRegistered());
    EXPECT_EQ(flow->overlay(), nullptr);
}

TEST_F(ScreenshotFlowTest, EscapeAnywhereClosesAFinishedOverlay) {
    ASSERT_NO_FATAL_FAILURE(runToTranslation());
    host.translations[0].completion(QStringList({"a", "b"}));
    host.calls.clear();
    pressEscapeInApplication();
    EXPECT_EQ(overlays[0]->closes, 1);
    EXPECT_EQ(flow->overlay(), nullptr);
    // Escape records frontWindow then clearIdle, without the leading clearIdle that closing the
    // overlay directly records.
    EXPECT_EQ(host.calls, QStringList({"frontWindow", "clearIdle"}));
    EXPECT_FALSE(flow->handlesEscape());
}

struct RestoreCase {
    const char* name;
    bool folded;
    bool windowVisible;
    bool settingsVisible;
    QStringList restored;
};

class ScreenshotFlowRestore : public ScreenshotFlowTest,
                              public testing::WithParamInterface<RestoreCase> {};

TEST_P(ScreenshotFlowRestore, BringsBackWhatWasThere) {
    const RestoreCase& c = GetParam();
    host.folded = c.folded;
    host.windowVisible = c.windowVisible;
    host.settingsVisible = c.settingsVisible;
    ASSERT_NO_FATAL_FAILURE(runToTranslation());
    host.translations[0].completion(QStringList({"a", "b"}));
    host.calls.clear();
    flow->overlay()->close();
    // Closing records clearIdle before and after whatever comes back, so hidden_stays_hidden
    // expects only the two.
    QStringList expected{"clearIdle"};
    expected << c.restored << "clearIdle";
    EXPECT_EQ(host.calls, expected);
}

// A folded window comes back as its handle even when it was also marked visible; the settings
// panel comes back after the main window.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenshotFlowRestore,
    testing::Values(RestoreCase{"visible", false, true, false, {"frontWindow"}},
                    RestoreCase{"folded_comes_back_folded", true, false, false, {"frontHandle"}},
                    RestoreCase{"folded_wins_over_visible", true, true, false, {"frontHandle"}},
                    RestoreCase{"hidden_stays_hidden", false, false, false, {}},
                    RestoreCase{
                        "settings_too", false, true, true, {"frontWindow", "frontSettings"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenshotFlowTest, CancelWithoutARunDoesNothing) {
    // With no run there is nothing to restore, and Escape stays unclaimed.
    flow->cancelScreenshot();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(flow->handlesEscape());
}

}  // namespace
}  // namespace pilo
