// Capture through a Screenshot portal of the test's own, on a private session bus.
#include "support/private_session_bus.h"
#include "common/event_loop.h"
#include "platform/linux/portal_screen_capture.h"
#include "platform/linux/portal_screenshot.h"
#include "screenshot/screenshot_capture.h"
#include "platform/gateway_error.h"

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
        // As the real portal does: the handle first, the answer later.
        QTimer::singleShot(0, this, [this, path, code, results] {
            QDBusMessage response = QDBusMessage::createSignal(path, kPortalRequestInterface,
                                                               QStringLiteral("Response"));
            response << code << results;
            bus_.send(response);
        });
        return QDBusObjectPath(path);
    }

  private:
    QDBusConnection bus_;
    QString folder_;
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

    static PortalScreenCapture makeCapture() {
        // As the platform gives it: in capture space.
        const auto layout = [] {
            std::vector<Rect> frames;
            for (const Rect& frame : kFrames) frames.push_back(flippedRect(frame, kPrimaryTop));
            return frames;
        };
        return PortalScreenCapture(layout, &QDBusConnection::sessionBus, std::chrono::seconds(5));
    }

    static inline test::PrivateSessionBus* bus = nullptr;
    static inline QCoreApplication* application = nullptr;
    // In the temporary folder, where the portal's files are removed once read.
    QTemporaryDir temp{QDir::tempPath() + QStringLiteral("/portal-XXXXXX")};
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<FakeScreenshotPortal> portal;
};

TEST_F(PortalCapture, OneScreenshotIsSplitIntoDisplaysAtTheirOwnScales) {
    publishPortal();
    PortalScreenCapture capture = makeCapture();
    const auto outcome = captureAll(capture);
    ASSERT_TRUE(std::holds_alternative<std::vector<ScreenshotDisplay>>(outcome))
        << std::get<QString>(outcome).toStdString() << " outcome "
        << static_cast<int>(capture.lastOutcome()) << " calls " << portal->calls.load();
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
    const auto again = captureAll(capture);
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
        PortalScreenCapture capture = makeCapture();
        const auto outcome = captureAll(capture);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome));
        EXPECT_EQ(std::get<QString>(outcome), screenshotCaptureMessages::kUnreadable);
        EXPECT_EQ(capture.lastOutcome(), c.outcome);
        EXPECT_LE(portal->calls.load(), 1) << "the user is asked once per run";
    }
}

}  // namespace
}  // namespace pilo

#include "portal_screen_capture_dbus_test.moc"
