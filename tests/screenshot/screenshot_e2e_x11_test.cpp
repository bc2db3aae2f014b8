// Screenshot translation end to end on a desktop of the test's own (Xvfb with openbox): another
// application shows Chinese text, the screenshot hot key and a drag arrive through XTEST, the
// screens are really captured, the text really recognised, the development service translates
// over HTTPS, and the overlay's button copies the translation. With PILO_SCREENSHOT_DIR set,
// each case also leaves a picture of the desktop with the overlay up; with PILO_TEST_COMPOSITOR
// set, a compositing manager (xcompmgr) runs on the desktop during each case.
#include "app/app_delegate.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "common/test_bundle.h"
#include "common/test_paths.h"
#include "fakes/fake_platform.h"
#include "support/x_test_desktop.h"
#include "platform/linux/ocr_module_loader.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_desktop_input.h"
#include "platform/linux/x11_hot_key_service.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/linux/x11_window_list.h"
#include "preferences/user_defaults.h"
#include "support/x_test_keyboard.h"
#include "screenshot/screenshot_flow.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_translation_overlay.h"
#include "server/fake_upstream.h"
#include "support/dev_service.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Sent together with Super_L as the screenshot hot key in every test below; SetUp fails when the
// app cannot register its hot key.
constexpr xcb_keysym_t kT = 't';

// Only Qt's xcb platform plugin talks to an X server. Under any other plugin, such as offscreen,
// SetUp skips the test rather than failing it.
bool onADesktop() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The other application's window, until the test ends.
class TextWindow {
  public:
    // Starts the program and blocks until it prints its first line or exits. A first line of five
    // space-separated fields starting with "ready" sets the area: "ready 400 300 600 300" gives
    // QRect(400, 300, 600, 300).
    explicit TextWindow(const QStringList& arguments) {
        process_.setProgram(pilo::test::textWindowProgram());
        process_.setArguments(arguments);
        process_.start();
        test::waitUntil([&] {
            // With no complete line yet, keep waiting unless the process has already ended; an
            // ended process stops the wait with the area still empty.
            if (!process_.canReadLine()) return process_.state() == QProcess::NotRunning;
            const QStringList parts = QString::fromUtf8(process_.readLine()).split(' ');
            // Anything but exactly "ready" and four numbers leaves the area as it was. A field
            // that does not parse as a number reads as 0.
            if (parts.size() == 5 && parts[0] == QLatin1String("ready")) {
                area_ =
                    QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
            }
            // Any first line ends the wait. A line that is not a well-formed ready line therefore
            // leaves the area empty, and the tests report that as the application not coming up.
            return true;
        });
    }
    // Kills the process and reaps it for up to 5000 ms, so its window is off the root window
    // before the next case captures the screen.
    ~TextWindow() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Its text area on the root window; empty when it did not come up.
    const QRect& area() const { return area_; }

  private:
    QProcess process_;
    // Stays a null rectangle unless a ready line was read.
    QRect area_;
};

// One parametrised desktop case. Its name becomes the test's suffix and the saved picture's file
// name, so it may hold only letters, digits and underscores.
struct Case {
    const char* name;
    // The other application's command line: placement and size with --at and --size, a font size,
    // optional look flags such as --dark, --busy or --form, and the text last, with a literal
    // backslash and n between lines.
    QStringList arguments;
    // A part of the expected translation; empty: any (the glossary knows none of the words).
    QString expected;
    // The drag, relative to the text area.
    QMargins inset;
    // Texts the recognised source must contain, one per line shown.
    QStringList recognised;
};

// Builds the real application on the test's X display. Hot keys, screens, capture, window list,
// recognition and desktop input are the X11 ones; files, trash, alerts and the remaining services
// are fakes. A subclass picks the translation service by overriding serviceOptions.
class ScreenshotOnADesktopWithoutText : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!onADesktop()) GTEST_SKIP() << "no X server with a window manager";
        // XTEST connections that carry every key and pointer event the tests send; without them
        // nothing could reach the app.
        ASSERT_TRUE(pointer.isConnected());
        ASSERT_TRUE(keyboard.isConnected());
        // Parks the pointer at (1900, 1060), outside every text window these tests open. The
        // farthest window edge reaches x 1140 and y 670.
        pointer.moveTo({1900, 1060});
        // The compositing manager runs only when PILO_TEST_COMPOSITOR is set. Otherwise the
        // process stays NotRunning, which TearDown and saveDesktop both check.
        if (!qgetenv("PILO_TEST_COMPOSITOR").isEmpty()) {
            compositor.start(QStringLiteral("xcompmgr"), {});
            compositor.waitForStarted();
        }
        // The service starts first because the bundle is written with its base URL. serviceOptions
        // is a virtual call made here, not in the constructor, so a subclass's override is in
        // effect and the members it reads are already built.
        service = std::make_unique<test::DevService>(serviceOptions());
        bundle = std::make_unique<test::TestBundle>(service->baseUrl());
        AppEnvironment environment;
        environment.bundlePath = bundle->path();
        environment.supportFolder = temp.path() + "/support";
        app = std::make_unique<AppDelegate>(QStringList{}, defaults, services, environment);
        app->buildMenu();
        // The main window must exist here: the cases assert it is visible before the hot key and
        // visible again after Escape.
        app->buildWindow();
        // Every case sends the hot key, so a failed registration stops the test here rather than
        // later on a selection timeout.
        ASSERT_TRUE(app->registerScreenshotHotKey());
        app->startServiceClient();
        // The engine is loaded once per process; the first recognition must not wait for it.
        recognizer.prepare();
    }

    // The service the app translates through: the development glossary unless a test says.
    virtual test::DevServiceOptions serviceOptions() { return {}; }

    // Destroys the app while the compositor still runs. The 50 ms spin lets queued events be
    // handled before the compositor is killed and reaped.
    void TearDown() override {
        app.reset();
        test::spinFor(50);
        if (compositor.state() != QProcess::NotRunning) {
            compositor.kill();
            compositor.waitForFinished(5000);
        }
    }

    // True only when the flow has a selection session and a ScreenshotPanel top-level is visible
    // and exposed, that is, mapped by the X server. Waiting for that keeps the drag from landing
    // on the window underneath.
    bool selectionShown() const {
        if (app->screenshot().selectionSession() == nullptr) return false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* panel = dynamic_cast<ScreenshotPanel*>(widget);
            if (panel && panel->isVisible() && panel->windowHandle() &&
                panel->windowHandle()->isExposed())
                return true;
        }
        return false;
    }

    // Presses, moves in eight steps 10 ms apart, then releases, so the panel sees motion between
    // press and release. From (420, 320) to (980, 580), step 4 reaches (700, 450) and step 8 lands
    // exactly on the end point.
    void drag(QPoint from, QPoint to) {
        pointer.moveTo(from);
        pointer.press();
        for (int step = 1; step <= 8; ++step) {
            pointer.moveTo(from + (to - from) * step / 8);
            test::spinFor(10);
        }
        pointer.release();
    }

    // Does nothing without PILO_SCREENSHOT_DIR. Otherwise it waits 300 ms and grabs the whole root
    // window with the import program, blocking until that exits. For example the file is
    // light_line.png, or light_line-composited.png while the compositor runs.
    void saveDesktop(const QString& name) {
        const QByteArray folder = qgetenv("PILO_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(QString::fromUtf8(folder));
        test::spinFor(300);  // everything painted
        QProcess::execute(
            QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-display"),
             QString::fromUtf8(qgetenv("DISPLAY")),
             QString::fromUtf8(folder) + '/' + name +
                 (compositor.state() == QProcess::Running ? QStringLiteral("-composited")
                                                          : QString()) +
                 QStringLiteral(".png")});
    }

    // Declared first because members are built in declaration order. The defaults file, the fake
    // trash and the support folder all take paths inside this directory, and the directory is
    // removed only after them.
    QTemporaryDir temp;
    UserDefaults defaults{temp.path() + "/defaults.ini"};
    test::FakePlatform fakes{temp.path() + "/trash"};
    SystemClock clock;
    QtScreens screens;
    // Takes the screens object, which therefore has to be declared above it.
    X11DesktopInput desktop{screens};
    X11HotKeyService hotKeys;
    X11ScreenCapture capture;
    X11WindowList windowList;
    // The lambda finds the recognition module inside the test bundle directory; prepare in SetUp
    // calls on it.
    OcrModuleRecognizer recognizer{[] { return ocrModuleInBundle(pilo::test::bundleDir()); }};
    // Designated initialisers must follow the declaration order of PlatformServices. The services
    // that touch the X display are the real ones constructed above; the rest come from the fake
    // platform.
    PlatformServices services{.clock = clock,
                              .files = fakes.files,
                              .trash = fakes.trash,
                              .runningApps = fakes.runningApps,
                              .workspace = fakes.workspace,
                              .alerts = fakes.alerts,
                              .notifications = fakes.notifications,
                              .hotKeys = hotKeys,
                              .screens = screens,
                              .screenCapture = capture,
                              .windowList = windowList,
                              .textRecognizer = recognizer,
                              .keychain = fakes.keychain,
                              .desktop = desktop,
                              .loginItems = fakes.loginItems};
    test::XTestDesktop pointer;
    test::XTestKeyboard keyboard;
    // Started only when PILO_TEST_COMPOSITOR is set.
    QProcess compositor;
    // Created in SetUp rather than here, so a test skipped for lack of an X server starts no
    // development service.
    std::unique_ptr<test::DevService> service;
    std::unique_ptr<test::TestBundle> bundle;
    // Declared last, so it would also be destroyed before everything it was given; TearDown resets
    // it earlier still.
    std::unique_ptr<AppDelegate> app;
};

class ScreenshotOnADesktop : public ScreenshotOnADesktopWithoutText,
                             public ::testing::WithParamInterface<Case> {};

// A single space as the text leaves nothing to read. The drag stays 20 px inside the area, so an
// area of (400, 300, 600, 300) is dragged from (420, 320) to (979, 579), QRect::bottomRight being
// (999, 599).
TEST_F(ScreenshotOnADesktopWithoutText, ABlankRegionSaysSoInRedAndEscapeEndsIt) {
    TextWindow other({"--at", "400,300", "--size", "600,300", " "});
    ASSERT_FALSE(other.area().isEmpty()) << "the other application did not come up";
    keyboard.click(kT, {test::kSuperL});
    ASSERT_TRUE(test::waitUntil([&] { return selectionShown(); }, 15000));
    drag(other.area().topLeft() + QPoint(20, 20), other.area().bottomRight() - QPoint(20, 20));
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().overlay() != nullptr; }));
    auto* overlay = dynamic_cast<ScreenshotTranslationOverlay*>(app->screenshot().overlay());
    ASSERT_NE(overlay, nullptr);
    // Real recognition of the capture can be slow, hence 60 s. Finding no text shows as an error
    // heading on the overlay.
    ASSERT_TRUE(test::waitUntil([&] { return overlay->isHeadingError(); }, 60000));
    EXPECT_EQ(overlay->heading()->text(),
              QStringLiteral("没有识别到文字，请重新选择清晰的文字区域。"));
    // The run has already ended here, even though the overlay stays up until Escape.
    EXPECT_FALSE(app->screenshotInProgress());
    saveDesktop(QStringLiteral("nothing_recognised"));
    keyboard.click(test::kEscape, {});
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().overlay() == nullptr; }));
    // After Escape the main window, hidden for the selection, must come back.
    ASSERT_TRUE(test::waitUntil([&] { return app->window()->isVisible(); }));
}

TEST_P(ScreenshotOnADesktop, HotKeyAndDragTranslateTheTextInPlaceAndCopyTheTranslation) {
    const Case& c = GetParam();
    TextWindow other(c.arguments);
    ASSERT_FALSE(other.area().isEmpty()) << "the other application did not come up";
    // Checked first, so the hidden check after the hot key shows the flow ordered the window out.
    ASSERT_TRUE(app->window()->isVisible());

    keyboard.click(kT, {test::kSuperL});
    ASSERT_TRUE(test::waitUntil([&] { return selectionShown(); }, 15000));
    EXPECT_FALSE(app->window()->isVisible());

    const QRect region = other.area().marginsRemoved(c.inset);
    // QRect::bottomRight lies one pixel inside the rectangle, so the drag ends one pixel further
    // to span the whole region. An area of (300, 300, 700, 160) less 10 px margins is (310, 310,
    // 680, 140), dragged from (310, 310) to (990, 450).
    drag(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().overlay() != nullptr; }));
    auto* overlay = dynamic_cast<ScreenshotTranslationOverlay*>(app->screenshot().overlay());
    ASSERT_NE(overlay, nullptr);
    // Waits for either outcome, so a failure is reported with its heading text rather than as a
    // timeout.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !overlay->translation().isEmpty() || overlay->isHeadingError(); }, 60000));
    ASSERT_FALSE(overlay->isHeadingError()) << overlay->heading()->text().toStdString();
    EXPECT_EQ(overlay->heading()->text(), QStringLiteral("翻译完成"));
    // Each line shown must appear somewhere in the recognised source. Extra recognised characters
    // are allowed.
    for (const QString& text : c.recognised) {
        EXPECT_TRUE(overlay->source().contains(text))
            << "\"" << text.toStdString() << "\" not read: " << overlay->source().toStdString();
    }
    if (!c.expected.isEmpty()) {
        EXPECT_TRUE(overlay->translation().contains(c.expected))
            << overlay->source().toStdString() << " -> " << overlay->translation().toStdString();
    }
    saveDesktop(QString::fromLatin1(c.name));

    // "Copy translation", clicked where it is on the root window.
    QPushButton* copy = overlay->copyButton();
    // A real XTEST click at the button's centre in root coordinates, so the overlay receives it as
    // it would from a user.
    pointer.click(copy->mapToGlobal(copy->rect().center()));
    // Waiting for the heading change shows the click was handled before the clipboard is read.
    ASSERT_TRUE(test::waitUntil(
        [&] { return overlay->heading()->text() == QStringLiteral("已复制译文"); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), overlay->translation());

    // Escape from the keyboard, wherever the focus is, ends it and brings the window back.
    keyboard.click(test::kEscape, {});
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().overlay() == nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return app->window()->isVisible(); }));
}

// The service translating through an OpenAI-compatible engine: the recognised lines go to it in
// one request and its lines are painted over the capture.
class ScreenshotThroughAnEngine : public ScreenshotOnADesktopWithoutText {
  protected:
    // Points the development service at the fake engine below. That member is built before SetUp
    // asks for these options, so its URL is already known.
    test::DevServiceOptions serviceOptions() override {
        return {
            .environment = {"PILO_ENGINES=openai",
                            "PILO_OPENAI_BASE_URL=" + QString::fromStdString(engine.url()) + "/v1",
                            "PILO_OPENAI_MODEL=local-model", "PILO_OPENAI_API_KEY=sk-local"}};
    }

    // What the engine makes of a line it was sent.
    static QString translated(const QString& line) {
        // Matching on a substring lets a recognised line with stray characters still map. Any
        // other line comes back as "(unknown)".
        if (line.contains(QStringLiteral("天气")))
            return QStringLiteral("The weather is fine today.");
        if (line.contains(QStringLiteral("学习")))
            return QStringLiteral("I like learning languages.");
        return QStringLiteral("(unknown)");
    }

    // Reads the text from the second chat message. If it parses as a JSON array, each element is
    // answered in order inside {"lines": [...]}: the two lines of the test below get the weather
    // sentence then the learning sentence. Anything else gets one plain answer.
    test::FakeUpstream engine{[](const test::UpstreamRequest& request,
                                 httplib::Response& response) {
        const QString content = request.body["messages"][1]["content"].toString();
        const QJsonDocument lines = QJsonDocument::fromJson(content.toUtf8());
        // Content that is not a JSON array, such as a single line sent as plain text, gets one
        // answer for the whole of it.
        if (!lines.isArray()) {
            test::FakeUpstream::chatAnswer(response, translated(content));
            return;
        }
        QJsonArray answer;
        for (const QJsonValue& line : lines.array()) answer.append(translated(line.toString()));
        test::FakeUpstream::chatAnswer(
            response, QString::fromUtf8(QJsonDocument(QJsonObject{{"lines", answer}}).toJson()));
    }};
};

TEST_F(ScreenshotThroughAnEngine, TheLinesAreTranslatedInOneRequestAndPainted) {
    TextWindow other({"--font", "28", "--at", "300,250", "--size", "700,200",
                      "今天天气很好。\\n我喜欢学习中文和英文"});
    ASSERT_FALSE(other.area().isEmpty()) << "the other application did not come up";
    keyboard.click(kT, {test::kSuperL});
    ASSERT_TRUE(test::waitUntil([&] { return selectionShown(); }, 15000));
    // Ten pixels in from each side, then dragged one pixel past bottomRight so the region is
    // covered in full.
    const QRect region = other.area().marginsRemoved(QMargins(10, 10, 10, 10));
    drag(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().overlay() != nullptr; }));
    auto* overlay = dynamic_cast<ScreenshotTranslationOverlay*>(app->screenshot().overlay());
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !overlay->translation().isEmpty() || overlay->isHeadingError(); }, 60000));
    ASSERT_FALSE(overlay->isHeadingError()) << overlay->heading()->text().toStdString();
    EXPECT_TRUE(overlay->translation().contains(QStringLiteral("The weather is fine today.")))
        << overlay->translation().toStdString();
    EXPECT_TRUE(overlay->translation().contains(QStringLiteral("I like learning languages.")))
        << overlay->translation().toStdString();
    // Both sentences in the overlay with one recorded request shows the lines went together. The
    // request's content must also be an array of exactly the two lines shown.
    const auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 1u) << "one request for all lines";
    const QJsonDocument sent =
        QJsonDocument::fromJson(requests[0].body["messages"][1]["content"].toString().toUtf8());
    ASSERT_TRUE(sent.isArray());
    EXPECT_EQ(sent.array().size(), 2);
    saveDesktop(QStringLiteral("engine_lines"));
    keyboard.click(test::kEscape, {});
    ASSERT_TRUE(test::waitUntil([&] { return app->screenshot().overlay() == nullptr; }));
}

// Five looks of the other application: light, dark, busy background, a four-line paragraph and
// small form labels. Smaller fonts get smaller insets, so the drag does not cut into the text.
INSTANTIATE_TEST_SUITE_P(
    Desktop, ScreenshotOnADesktop,
    testing::Values(
        Case{"light_line",
             {"--font", "44", "--at", "300,300", "--size", "700,160", "你好世界"},
             "hello world",
             QMargins(10, 10, 10, 10),
             {"你好世界"}},
        Case{"dark_line",
             {"--dark", "--font", "36", "--at", "500,200", "--size", "640,150", "今天天气很好。"},
             "today",
             QMargins(10, 10, 10, 10),
             {"今天天气很好"}},
        Case{"busy_background",
             {"--busy", "--font", "40", "--at", "260,520", "--size", "720,150", "你好世界"},
             "hello",
             QMargins(10, 10, 10, 10),
             {"你好世界"}},
        Case{"paragraph",
             {"--font", "22", "--at", "200,150", "--size", "760,260",
              "你好世界\\n今天天气很好。\\n我喜欢学习中文和英文\\n谢谢我的朋友"},
             "hello world",
             QMargins(8, 8, 8, 8),
             {"你好世界", "今天天气很好", "我喜欢学习中文和英文", "谢谢我的朋友"}},
        Case{"small_labels",
             {"--form", "--font", "13", "--at", "700,400", "--size", "420,200",
              "名字\\n电脑\\n问题"},
             "",
             QMargins(4, 4, 4, 4),
             {"名字", "电脑", "问题"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pilo
