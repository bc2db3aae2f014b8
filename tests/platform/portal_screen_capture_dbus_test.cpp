// Capture through a Screenshot portal of the test's own, on a private session bus.
#include "common/event_loop.h"
#include "fakes/fake_clock.h"
#include "platform/gateway_error.h"
#include "platform/linux/portal_screen_capture.h"
#include "platform/linux/portal_screenshot.h"
#include "screenshot/screenshot_capture.h"
#include "support/private_session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace pilo {
namespace {

// The published interface of the Screenshot portal, answering from the test's main thread.
class FakeScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
  public:
    enum class Answer { image, cancelled, failed };

    FakeScreenshotPortal(QDBusConnection bus, QString folder)
        : bus_(std::move(bus)), folder_(std::move(folder)) {}

    Answer answer = Answer::image;
    // The user takes their time over the desktop's permission question: the answer waits for
    // releaseAnswer().
    bool holdAnswer = false;
    QImage desktop;
    std::atomic<int> calls{0};
    QVariantMap lastOptions;
    QString lastFile;

  public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options,
                               const QDBusMessage& message) {
        ++calls;
        lastOptions = options;
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                             options.value(QStringLiteral("handle_token")).toString();
        uint code = 0;
        QVariantMap results;
        if (answer == Answer::image) {
            lastFile = folder_ + QStringLiteral("/Screenshot-%1.png").arg(calls.load());
            desktop.save(lastFile);
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(lastFile).toString());
        } else {
            code = answer == Answer::cancelled ? 1 : 2;
        }
        QDBusMessage response =
            QDBusMessage::createSignal(path, kPortalRequestInterface, QStringLiteral("Response"));
        response << code << results;
        // As the real portal does: the handle first, the answer later.
        if (holdAnswer) {
            held_ = response;
        } else {
            QTimer::singleShot(0, this, [this, response] { bus_.send(response); });
        }
        return QDBusObjectPath(path);
    }

  public:
    bool answerHeld() const { return held_.type() == QDBusMessage::SignalMessage; }
    void releaseAnswer() {
        bus_.send(held_);
        held_ = QDBusMessage();
    }

  private:
    QDBusConnection bus_;
    QString folder_;
    QDBusMessage held_;
};

// Two displays side by side, top edges aligned: a 1000 × 500 one at scale 2 and an 800 × 600 one
// at scale 1, in system coordinates (y up, the primary's top at 500). The desktop reports its
// screenshot at scale 2 throughout.
const std::vector<Rect> kFrames = {Rect(0, 0, 1000, 500), Rect(1000, -100, 800, 600)};
constexpr double kPrimaryTop = 500;
const std::vector<double> kScales = {2, 1};

QImage desktopImage() {
    QImage image(3600, 1200, QImage::Format_RGB32);
    image.fill(Qt::black);  // below the smaller display: nobody's pixels
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 2000, 1000), Qt::red);
    painter.fillRect(QRect(2000, 0, 1600, 1200), Qt::blue);
    painter.fillRect(QRect(2000, 0, 20, 20), Qt::green);  // the second display's top-left corner
    return image;
}

class PortalCapture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus = new test::PrivateSessionBus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        static int argc = 1;
        static char name[] = "portal_dbus_tests";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete application;
        delete bus;
    }

    void SetUp() override {
        ASSERT_FALSE(bus->address().isEmpty());
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("portal")));
        ASSERT_TRUE(portalBus->isConnected());
        portal = std::make_unique<FakeScreenshotPortal>(*portalBus, temp.path());
        portal->desktop = desktopImage();
    }
    void TearDown() override {
        portalBus->unregisterObject(kPortalPath);
        portalBus->unregisterService(kPortalService);
        portal.reset();
        portalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(applicationConnection);
    }

    void publishPortal() {
        ASSERT_TRUE(
            portalBus->registerObject(kPortalPath, portal.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus->registerService(kPortalService));
    }

    // The displays as the screenshot flow captures them, on a thread of its own while this one
    // serves the portal.
    std::variant<std::vector<ScreenshotDisplay>, QString> captureAll(PortalScreenCapture& capture) {
        std::variant<std::vector<ScreenshotDisplay>, QString> outcome;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            try {
                outcome = captureDisplaysInParallel(kFrames, kPrimaryTop,
                                                    limitedDisplayCapture(capture, kScales));
            } catch (const Error& error) {
                outcome = error.localizedDescription();
            }
            done = true;
        });
        const bool finished = test::waitUntil([&] { return done.load(); }, 20000);
        worker.join();
        EXPECT_TRUE(finished);
        return outcome;
    }

    std::unique_ptr<PortalScreenCapture> makeCapture() {
        // As the platform gives it: in capture space.
        const auto layout = [] {
            std::vector<Rect> frames;
            for (const Rect& frame : kFrames) frames.push_back(flippedRect(frame, kPrimaryTop));
            return frames;
        };
        // The application's side of the bus, one per test: each suite has a bus of its own.
        const QString name = applicationConnection;
        const QString address = bus->address();
        return std::make_unique<PortalScreenCapture>(layout, clock, [name, address] {
            return QDBusConnection::connectToBus(address, name);
        });
    }

    static inline test::PrivateSessionBus* bus = nullptr;
    static inline QCoreApplication* application = nullptr;
    // In the temporary folder, where the portal's files are removed once read.
    QTemporaryDir temp{QDir::tempPath() + QStringLiteral("/portal-XXXXXX")};
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<FakeScreenshotPortal> portal;
    // The displays' limits run on it.
    test::FakeClock clock;
    static inline int tests = 0;
    const QString applicationConnection = QStringLiteral("application%1").arg(++tests);
};

TEST_F(PortalCapture, OneScreenshotIsSplitIntoDisplaysAtTheirOwnScales) {
    publishPortal();
    const std::unique_ptr<PortalScreenCapture> capture = makeCapture();
    const auto outcome = captureAll(*capture);
    ASSERT_TRUE(std::holds_alternative<std::vector<ScreenshotDisplay>>(outcome))
        << std::get<QString>(outcome).toStdString() << " outcome "
        << static_cast<int>(capture->lastOutcome()) << " calls " << portal->calls.load();
    const auto& displays = std::get<std::vector<ScreenshotDisplay>>(outcome);
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(portal->calls.load(), 1) << "one screenshot serves every display";
    EXPECT_EQ(portal->lastOptions.value(QStringLiteral("interactive")), QVariant(false));

    const QImage& first = displays[0].image;
    EXPECT_EQ(first.size(), QSize(2000, 1000));
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(1999, 999), QColor(Qt::red));

    const QImage& second = displays[1].image;
    EXPECT_EQ(second.size(), QSize(800, 600));
    EXPECT_EQ(second.pixelColor(2, 2), QColor(Qt::green)) << "the corner of its own part";
    EXPECT_EQ(second.pixelColor(400, 300), QColor(Qt::blue));
    EXPECT_EQ(second.pixelColor(799, 599), QColor(Qt::blue));

    EXPECT_FALSE(QFile::exists(portal->lastFile)) << "a temporary file is removed once read";

    // The next run takes a new screenshot.
    portal->desktop.fill(Qt::white);
    const auto again = captureAll(*capture);
    ASSERT_TRUE(std::holds_alternative<std::vector<ScreenshotDisplay>>(again));
    EXPECT_EQ(portal->calls.load(), 2);
    EXPECT_EQ(std::get<std::vector<ScreenshotDisplay>>(again)[0].image.pixelColor(5, 5),
              QColor(Qt::white));
}

TEST_F(PortalCapture, ARefusalOrAMissingPortalGivesTheCaptureErrorNeverAnImage) {
    struct Case {
        const char* name;
        bool published;
        FakeScreenshotPortal::Answer answer;
        PortalScreenshot::Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"cancelled", true, FakeScreenshotPortal::Answer::cancelled,
         PortalScreenshot::Outcome::refused},
        {"failed", true, FakeScreenshotPortal::Answer::failed, PortalScreenshot::Outcome::refused},
        {"missing", false, FakeScreenshotPortal::Answer::image,
         PortalScreenshot::Outcome::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.published) publishPortal();
        portal->answer = c.answer;
        const std::unique_ptr<PortalScreenCapture> capture = makeCapture();
        const auto outcome = captureAll(*capture);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome));
        EXPECT_EQ(std::get<QString>(outcome), screenshotCaptureMessages::kUnreadable);
        EXPECT_EQ(capture->lastOutcome(), c.outcome);
        EXPECT_LE(portal->calls.load(), 1) << "the user is asked once per run";
    }
}

// One display's capture on a thread of its own, as the screenshot flow asks for it, while the
// test's thread serves the portal and moves the clock.
class CaptureOnAThread {
  public:
    CaptureOnAThread(PortalScreenCapture& capture, std::size_t display)
        : thread_([this, &capture, display] {
              image_ =
                  capture.capture(flippedRect(kFrames[display], kPrimaryTop), kScales[display]);
              done_ = true;
          }) {}
    ~CaptureOnAThread() { thread_.join(); }

    bool done() const { return done_; }
    // Once done.
    const QImage& image() const { return image_; }

  private:
    QImage image_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

struct LimitCase {
    const char* name;
    // When the second display asks and when the user answers the desktop's question, counted
    // from the first display's request.
    std::chrono::milliseconds secondAsks;
    std::chrono::milliseconds answered;
    bool firstGetsIt;
    bool secondGetsIt;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class PortalCaptureLimits : public PortalCapture,
                            public ::testing::WithParamInterface<LimitCase> {};

// The first screenshot may wait for the user to allow it: each display waits the full display
// limit from its own request, and the answer serves every display still waiting.
TEST_P(PortalCaptureLimits, RunForEachDisplayFromItsOwnRequest) {
    const LimitCase& c = GetParam();
    publishPortal();
    portal->holdAnswer = true;
    // Declared before the capture, so that a failing test ends the capture, and with it every
    // wait, before it waits for the threads.
    std::optional<CaptureOnAThread> first;
    std::optional<CaptureOnAThread> second;
    const std::unique_ptr<PortalScreenCapture> capture = makeCapture();

    first.emplace(*capture, 0);
    ASSERT_TRUE(test::waitUntil([&] { return portal->answerHeld() && clock.pendingCount() == 1; }))
        << "the screenshot was not asked " << portal->answerHeld() << " " << clock.pendingCount()
        << " " << portal->calls.load();
    clock.advance(c.secondAsks);
    second.emplace(*capture, 1);
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingCount() == 2; }))
        << "the second display's wait did not start";
    EXPECT_EQ(portal->calls.load(), 1) << "one screenshot for both";

    clock.advance(c.answered - c.secondAsks);
    // A display whose limit has passed gives up now, the others still wait.
    for (auto* display : {&first, &second}) {
        const bool givesUp = display == &first ? !c.firstGetsIt : !c.secondGetsIt;
        if (givesUp) {
            EXPECT_TRUE(test::waitUntil([&] { return (*display)->done(); }));
        }
    }
    test::spinFor(20);
    EXPECT_EQ(first->done(), !c.firstGetsIt);
    EXPECT_EQ(second->done(), !c.secondGetsIt);

    portal->releaseAnswer();
    ASSERT_TRUE(test::waitUntil([&] { return first->done() && second->done(); }));
    EXPECT_EQ(first->image().isNull(), !c.firstGetsIt);
    if (c.firstGetsIt) {
        EXPECT_EQ(first->image().pixelColor(5, 5), QColor(Qt::red));
    }
    EXPECT_EQ(second->image().isNull(), !c.secondGetsIt);
    if (c.secondGetsIt) {
        EXPECT_EQ(second->image().pixelColor(400, 300), QColor(Qt::blue));
    }
    // Read or not, the portal's file does not stay in the temporary folder.
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(portal->lastFile); }));
    EXPECT_EQ(portal->calls.load(), 1);
}

using namespace std::chrono_literals;

INSTANTIATE_TEST_SUITE_P(Answers, PortalCaptureLimits,
                         ::testing::Values(LimitCase{"within_the_limit", 0ms, 7900ms, true, true},
                                           LimitCase{"after_the_limit", 0ms, 8000ms, false, false},
                                           LimitCase{"second_display_asks_later", 5000ms, 8500ms,
                                                     false, true},
                                           LimitCase{"just_within_the_second_displays_limit",
                                                     3000ms, 10900ms, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pilo

#include "portal_screen_capture_dbus_test.moc"
