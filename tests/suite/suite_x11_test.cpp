// The application and a stand-in sibling (pilo-suite-peer) on one desktop, sharing one dock
// directory: whatever the sibling does, the two handles end up side by side and never overlap.
// A private X server with openbox, the real clock; every wait is for a condition.
#include "app/app_delegate.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "common/real_desktop_services.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "common/test_paths.h"
#include "fakes/fake_platform.h"
#include "fakes/geometry_printing.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folded_handle.h"
#include "folding/folded_panel.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_desktop_input.h"
#include "preferences/user_defaults.h"
#include "suite/suite_arrangement.h"
#include "suite/suite_file.h"
#include "suite/suite_magnet.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace pilo {
namespace {

class SuiteOnADesktop : public ::testing::Test {
  protected:
    SuiteOnADesktop() : bundle(QStringLiteral("https://127.0.0.1:1/")) {}

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "no X server with a window manager";
        }
        AppEnvironment environment;
        environment.bundlePath = bundle.path();
        environment.supportFolder = temp.path() + "/support";
        environment.transport = transport.function();
        environment.suiteDirectory = directory;
        app = std::make_unique<AppDelegate>(QStringList{}, defaults, services, environment);
        app->buildWindow();
        ASSERT_TRUE(test::waitUntil([&] { return app->window()->isVisible(); }));
        app->manuallyCollapse();
        ASSERT_TRUE(test::waitUntil([&] {
            FoldedPanel* panel = app->foldedPanel();
            return panel->isVisible() && panel->windowHandle() &&
                   panel->windowHandle()->isExposed();
        }));
    }

    void TearDown() override {
        if (peer.state() != QProcess::NotRunning) {
            peer.terminate();
            peer.waitForFinished(5000);
        }
        if (app) app->applicationWillTerminate();
    }

    void startPeer(const QStringList& arguments) {
        peer.setProgram(pilo::test::suitePeerProgram());
        peer.setArguments(QStringList{"--dir", directory} + arguments);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start();
        ASSERT_TRUE(peer.waitForStarted());
    }

    // Our handle in suite coordinates.
    Rect ours() const {
        return suiteRect(app->foldedPanel()->frame(), primaryTop(screens.screens()));
    }

    // What the sibling last published, if it is a valid fresh file.
    std::optional<SuitePeerFile> sibling() const {
        const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return std::nullopt;
        const std::optional<QByteArray> data = readSuiteFile(fd, "notes.json");
        ::close(fd);
        if (!data) return std::nullopt;
        return parseSuitePeerFile(*data, u"notes", SuiteMagnet::systemWallClock()());
    }

    // Watches until the condition holds, checking on every turn that two resting handles never
    // overlap. Also notes whether our handle lit up or flashed on the way.
    bool watchUntil(const std::function<bool(const SuitePeerFile&)>& done, int timeoutMs,
                    bool checkOverlap = true) {
        return test::waitUntil(
            [&] {
                const std::optional<SuitePeerFile> file = sibling();
                if (!file) return false;
                FoldedHandle* handle = app->foldedPanel()->handle();
                litUp = litUp || handle->highlighted();
                // A few turns into the highlight, once it has been painted.
                if (handle->highlighted() && ++highlightedTurns == 3) grab("suite-magnet");
                flashed = flashed || (!handle->highlighted() && handle->borderWidth() > 0);
                if (checkOverlap && !file->snapshot.dragging &&
                    !app->autoCollapse()->isSuiteGliding()) {
                    EXPECT_FALSE(suiteOverlaps(file->snapshot.bounds, ours(), 0))
                        << "sibling at " << rectString(file->snapshot.bounds).toStdString()
                        << ", ours at " << rectString(ours()).toStdString();
                }
                return done(*file);
            },
            timeoutMs);
    }

    // Both strips on the right edge, one exactly 8 points above the other.
    void expectSideBySide(const Rect& theirs) {
        const Rect mine = ours();
        EXPECT_EQ(theirs.minX(), mine.minX());
        EXPECT_EQ(theirs.size, mine.size);
        const double gap =
            theirs.minY() < mine.minY() ? mine.minY() - theirs.maxY() : theirs.minY() - mine.maxY();
        EXPECT_EQ(gap, kSuiteGap) << "sibling " << rectString(theirs).toStdString() << ", ours "
                                  << rectString(mine).toStdString();
    }

    // The whole screen, and the right edge around the handles three times larger.
    void screenshot(const QString& name) {
        if (qEnvironmentVariableIsEmpty("PILO_SCREENSHOT_DIR")) return;
        // Let both applications paint their last frame.
        test::spinFor(300);
        grab(name);
    }

    void grab(const QString& name) {
        const QString folder = qEnvironmentVariable("PILO_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(folder + "/" + name + ".png");
        const QRect handle = screens.toNative(app->foldedPanel()->frame());
        const QRect around(screen.width() - 240, std::max(0, handle.center().y() - 150), 240, 300);
        screen.copy(around).scaled(around.size() * 3).save(folder + "/" + name + "-edge.png");
    }

    QTemporaryDir temp;
    QString directory = temp.path() + "/dock";
    test::TestBundle bundle;
    UserDefaults defaults{temp.path() + "/defaults.ini"};
    test::FakePlatform fakes{temp.path() + "/trash"};
    SystemClock clock;
    QtScreens screens;
    X11DesktopInput desktop{screens};
    PlatformServices services = test::realDesktopServices(fakes, clock, screens, desktop);
    test::ScriptedTransport transport;
    std::unique_ptr<AppDelegate> app;
    QProcess peer;
    bool litUp = false;
    int highlightedTurns = 0;
    bool flashed = false;
};

TEST_F(SuiteOnADesktop, ASiblingMovingInSettlesBesideTheHandlePulsesAndTakesTheFront) {
    ASSERT_EQ(app->windowLevel(), 4);
    // The flash is short: under load the loop may not sample it, so the handle says it flashed.
    QObject::connect(app->foldedPanel()->handle(), &FoldedHandle::linkPulsed,
                     [this] { flashed = true; });
    const Rect start = ours();
    // Resting higher up on the same edge, then moving in.
    startPeer({"--edge", "right", "--at", QStringLiteral("1894,%1").arg(start.minY() - 300),
               "--approach", "--pulse", "--front", "--rest-ms", "400"});
    ASSERT_TRUE(watchUntil(
        [&](const SuitePeerFile& file) {
            return !file.snapshot.dragging && file.pulse && !file.pulse->isEmpty();
        },
        15000));
    const std::optional<SuitePeerFile> settled = sibling();
    ASSERT_TRUE(settled);
    expectSideBySide(settled->snapshot.bounds);
    EXPECT_EQ(ours(), start) << "our handle kept its place";
    EXPECT_TRUE(litUp) << "the magnet while the sibling was dragged in";
    EXPECT_TRUE(test::waitUntil([&] {
        flashed = flashed || app->foldedPanel()->handle()->borderWidth() > 0;
        return flashed;
    })) << "the sibling's pulse";
    EXPECT_TRUE(test::waitUntil([&] { return app->windowLevel() == 3; }))
        << "the sibling's window took the front";
    screenshot("suite-approach");
}

TEST_F(SuiteOnADesktop, ASiblingRestingOnTheHandleMakesItMoveAside) {
    startPeer({"--at-ours"});
    ASSERT_TRUE(test::waitUntil([&] { return sibling().has_value(); }));
    const Rect theirs = sibling()->snapshot.bounds;
    // Our handle gives way ("notes" sorts before "zovizadud"); the sibling stays.
    ASSERT_TRUE(watchUntil(
        [&](const SuitePeerFile& file) { return !suiteOverlaps(file.snapshot.bounds, ours()); },
        10000, false));
    // And from then on they stay apart.
    watchUntil([](const SuitePeerFile&) { return false; }, 1500);
    EXPECT_EQ(sibling()->snapshot.bounds, theirs);
    expectSideBySide(theirs);
    // Remembered: the next fold comes back to the new place.
    EXPECT_EQ(defaults.string(defaultsKeys::kCollapseHandleFrame),
              rectString(app->foldedPanel()->frame()));
    screenshot("suite-make-room");
}

}  // namespace
}  // namespace pilo
