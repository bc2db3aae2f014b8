// The whole application from the development bundle, against the development service.
#include "support/private_x_server.h"
#include "server/fake_upstream.h"
#include "support/dev_service.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sys/file.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "common/test_paths.h"

namespace pilo {
namespace {

// A copy of the development bundle installed in a throw-away home folder, pointed at a service.
class InstalledCopy {
  public:
    // Copies every entry of the development bundle, hidden ones included, into the home's
    // Applications folder by swapping the source prefix. An entry at source + /Contents/Info.plist
    // lands at bundle_ + /Contents/Info.plist. Each file's parent folder is made first, so a copy
    // never depends on its folder having been visited already.
    explicit InstalledCopy(const QString& serverUrl) {
        bundle_ = home_.path() + QStringLiteral("/Applications/墨舟.app");
        const QString source = pilo::test::bundleDir();
        QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = bundle_ + from.mid(source.size());
            if (it.fileInfo().isDir()) {
                QDir().mkpath(to);
            } else {
                QDir().mkpath(QFileInfo(to).path());
                QFile::copy(from, to);
            }
        }
        // The copied configuration is replaced with truncation, so the app talks to the given
        // service instead of whatever URL the development bundle carries.
        QFile config(bundle_ + QStringLiteral("/Contents/Resources/public-config.json"));
        if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            config.write("{\"serverUrl\": \"" + serverUrl.toUtf8() + "\"}");
        }
    }

    QString executable() const { return bundle_ + QStringLiteral("/Contents/MacOS/zovizadud"); }
    QString home() const { return home_.path(); }

    // On display, when given, instead of the test's own.
    void prepare(QProcess& process, const QString& display = {}) const {
        // Starting from the test's own environment, the home and every XDG folder set here point
        // into the throw-away home. The app's settings, data (PiloZovizadud under .local/share)
        // and runtime files therefore stay there, where later checks look for them.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           home() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home());
        // With no display at all, the app is told to use the offscreen platform so it can still
        // start.
        if (!environment.contains(QStringLiteral("DISPLAY"))) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        process.setProcessEnvironment(environment);
        process.setProgram(executable());
    }

  private:
    QTemporaryDir home_;
    QString bundle_;
};

// Reads standard output until a line starting with prefix arrives; answers that line.
QString waitForLine(QProcess& process, const QString& prefix, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Buffered lines are drained before each wait of up to 200 ms. An ended process stops the
    // search early, and a timeout or end without a match returns an empty string.
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(prefix)) return line;
        }
        if (process.state() == QProcess::NotRunning) break;
        process.waitForReadyRead(200);
    }
    return {};
}

TEST(AppSmoke, TranslatesTheSmokeTextThroughTheWindow) {
    // The service lives for the test's scope, and its counter later shows that exactly one
    // translation reached it.
    test::DevService service;
    InstalledCopy copy(service.baseUrl());
    QProcess app;
    copy.prepare(app);
    // In smoke mode the app translates the given text and prints a TRANSLATION_OK line; for this
    // text the development service is expected to answer hello.
    app.setArguments({QStringLiteral("--smoke-text"), QStringLiteral("你好")});
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    const QString line = waitForLine(app, QStringLiteral("TRANSLATION_OK: "), 30000);
    EXPECT_EQ(line, QStringLiteral("TRANSLATION_OK: hello"))
        << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "smoke mode keeps running until terminated";
    // terminate sends SIGTERM. A normal exit with code 0 shows the signal was handled rather than
    // killing the process.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(5000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "SIGTERM quits through the event loop";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(service.translations(), 1);
}

// Processes whose command line mentions text, by id (the relaunched version is no child of ours).
QList<qint64> processesMentioning(const QString& text) {
    QList<qint64> found;
    // Scans /proc, skipping non-numeric entries and any process whose cmdline cannot be opened,
    // such as one that has just ended.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        // Arguments are NUL-separated in cmdline; turning the NULs into spaces lets the search
        // text match inside any argument.
        const QByteArray line = cmdline.readAll().replace('\0', ' ');
        if (line.contains(text.toUtf8())) found.append(pid);
    }
    return found;
}

// xcb replies are allocated with malloc and must be released with free, which this pointer does on
// every return path.
template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// The largest mapped window of a process on the display, with its title and what it shows as
// the user sees it; no picture when there is none.
struct WindowOnScreen {
    QString title;
    QImage picture;
};

WindowOnScreen windowOf(const QString& display, qint64 pid) {
    // The unique_ptr closes the connection on every return, including the early one after a
    // connection error.
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c,
                                                                                  &xcb_disconnect);
    if (xcb_connection_has_error(c)) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto atom = [c](const char* name) {
        const XReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    // Reads up to 1024 32-bit items of the root's client list, that is up to 1024 window ids;
    // count turns the byte length into a number of ids.
    const XReply<xcb_get_property_reply_t> clients(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
            nullptr),
        &std::free);
    if (!clients) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    const int count = xcb_get_property_value_length(clients.get()) / 4;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    QRect best;
    xcb_window_t bestWindow = XCB_WINDOW_NONE;
    for (int i = 0; i < count; ++i) {
        const XReply<xcb_get_property_reply_t> owner(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        // A window qualifies only if its PID property is a single 4-byte value equal to pid;
        // windows without the property are skipped.
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
            *static_cast<const quint32*>(xcb_get_property_value(owner.get())) != pid) {
            continue;
        }
        const XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr),
            &std::free);
        const XReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), nullptr), &std::free);
        const XReply<xcb_translate_coordinates_reply_t> place(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windows[i], root, 0, 0),
                                            nullptr),
            &std::free);
        // Windows that are not viewable, and any whose queries failed, are skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !place) {
            continue;
        }
        // The position comes from translating the window's origin to root coordinates, so frame is
        // where the window sits on screen; the size comes from the geometry reply.
        const QRect frame(place->dst_x, place->dst_y, geometry->width, geometry->height);
        // The largest area wins. best starts empty with area 0, so the first viewable window with
        // any size replaces it, and on equal areas the earlier window stays.
        if (frame.width() * frame.height() > best.width() * best.height()) {
            best = frame;
            bestWindow = windows[i];
        }
    }
    // No viewable window for the process gives an empty result, with neither title nor picture.
    if (best.isEmpty()) return {};
    WindowOnScreen found;
    const XReply<xcb_get_property_reply_t> title(
        xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, bestWindow, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
            nullptr),
        &std::free);
    if (title) {
        found.title =
            QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title.get())),
                              xcb_get_property_value_length(title.get()));
    }
    // The picture is read from the root window over the frame, so it holds whatever is on top
    // there, as the user sees it.
    const XReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, best.x(), best.y(),
                                          best.width(), best.height(), ~0u),
                            nullptr),
        &std::free);
    // Only a 24-bit image with at least 4 bytes per pixel is used; otherwise just the title comes
    // back. A 570 × 140 frame needs 319200 bytes.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < best.width() * best.height() * 4) {
        return found;
    }
    // The QImage wraps the reply's buffer, which is freed on return, so copy() gives the picture
    // its own pixels.
    found.picture = QImage(xcb_get_image_data(image.get()), best.width(), best.height(),
                           best.width() * 4, QImage::Format_RGB32)
                        .copy();
    return found;
}

QImage pictureOfWindowOf(const QString& display, qint64 pid) {
    return windowOf(display, pid).picture;
}

// The lines the bundle's recognition engine reads in a picture.
QStringList recognisedLines(const QImage& picture) {
    // The picture goes through a PNG file in a temporary folder because the tool reads a path. A
    // picture that cannot be saved, or a run longer than 60 s, yields no lines.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.png"));
    if (!picture.save(path)) return {};
    QProcess tool;
    tool.start(pilo::test::ocrTool(), {"--bundle", pilo::test::bundleDir(), path});
    if (!tool.waitForFinished(60000)) return {};
    QStringList lines;
    // Each output line is parsed as a JSON object; lines that do not parse, or that have no text
    // member, are skipped.
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("text"))) {
            lines.append(object.value(QStringLiteral("text")).toString());
        }
    }
    return lines;
}

// A sentence the glossary has never seen, translated by an OpenAI-compatible engine behind the
// service: what a user running a local model gets.
TEST(AppSmoke, TranslatesRealTextThroughAnOpenAiCompatibleEngine) {
    // The fake engine gives the same chat answer to every request, so only the request count below
    // shows how many calls were made.
    test::FakeUpstream engine([](const test::UpstreamRequest&, httplib::Response& response) {
        test::FakeUpstream::chatAnswer(response,
                                       QStringLiteral("The weather is really nice today."));
    });
    // The service is pointed at the fake engine through its environment, including the model name
    // and the API key the request must carry.
    test::DevService service(
        {.environment = {"PILO_ENGINES=openai",
                         "PILO_OPENAI_BASE_URL=" + QString::fromStdString(engine.url()) + "/v1",
                         "PILO_OPENAI_MODEL=local-model", "PILO_OPENAI_API_KEY=sk-local"}});
    InstalledCopy copy(service.baseUrl());
    QProcess app;
    copy.prepare(app);
    app.setArguments({QStringLiteral("--smoke-text"), QStringLiteral("今天天气真不错")});
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    const QString line = waitForLine(app, QStringLiteral("TRANSLATION_OK: "), 30000);
    EXPECT_EQ(line, QStringLiteral("TRANSLATION_OK: The weather is really nice today."))
        << app.readAllStandardError().toStdString() << service.log().toStdString();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(5000));
    const auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The second chat message carries the source text exactly as typed.
    EXPECT_EQ(requests[0].body["messages"][1]["content"].toString(),
              QStringLiteral("今天天气真不错"));
    // The key from the service's environment reaches the engine as a bearer token.
    EXPECT_EQ(requests[0].authorization, "Bearer sk-local");
}

// The apply mode wins over every other argument; a plan it cannot read ends in its alert,
// which waits for the user, with nothing installed, started or written.
TEST(AppSmoke, ApplyUpdateWithAnUnreadablePlanOnlyShowsItsAlert) {
    const test::PrivateXServer desktop;
    ASSERT_FALSE(desktop.display().isEmpty()) << desktop.problem().toStdString();
    // Nothing is expected to listen on port 1 of the local host, so any attempt to reach a service
    // would fail.
    InstalledCopy copy(QStringLiteral("https://127.0.0.1:1/"));
    const QString installed = copy.home() + QStringLiteral("/Applications/墨舟.app");
    // Snapshots the installed tree as path, size and millisecond modification time of each entry.
    // The list is sorted so two snapshots compare regardless of iteration order, and any write or
    // added file shows up as a difference.
    const auto listing = [&] {
        QStringList entries;
        QDirIterator it(copy.home() + QStringLiteral("/Applications"),
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.filePath() + u' ' + QString::number(it.fileInfo().size()) + u' ' +
                           it.fileInfo().lastModified().toString(Qt::ISODateWithMs);
        }
        entries.sort();
        return entries;
    };
    const QStringList before = listing();
    QProcess app;
    copy.prepare(app, desktop.display());
    // The plan path names a file the test never creates, and the smoke-text arguments are passed
    // to show that the apply mode ignores them.
    app.setArguments({QStringLiteral("--apply-update"), copy.home() + QStringLiteral("/plan.json"),
                      QStringLiteral("--smoke-text"), QStringLiteral("x")});
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    // The alert: its window on the desktop, read as the user reads it.
    WindowOnScreen alert;
    QStringList seen;
    QElapsedTimer timer;
    timer.start();
    // Polls every 100 ms, for up to 60 s while the app runs, until recognition finds the alert's
    // reason text. The last window and lines seen are kept for the checks below.
    while (timer.elapsed() < 60000 && app.state() == QProcess::Running) {
        alert = windowOf(desktop.display(), app.processId());
        if (!alert.picture.isNull()) {
            seen = recognisedLines(alert.picture);
            if (seen.join('\n').contains(QStringLiteral("无法读取"))) break;
        }
        QThread::msleep(100);
    }
    // A still-running app shows the alert is waiting for the user instead of the process quitting.
    EXPECT_EQ(app.state(), QProcess::Running) << "ended with " << app.exitCode();
    EXPECT_EQ(alert.title, QStringLiteral("墨舟"));
    EXPECT_TRUE(seen.join('\n').contains(QStringLiteral("更新未完成")))
        << seen.join(" | ").toStdString();
    // Why: the plan it was given could not be read.
    EXPECT_TRUE(seen.join('\n').contains(QStringLiteral("无法读取")))
        << seen.join(" | ").toStdString();
    // Joined with no separator, so the file name still matches if recognition splits it across
    // lines.
    EXPECT_TRUE(seen.join(QString()).contains(QStringLiteral("plan.json")))
        << seen.join(" | ").toStdString();
    // The alert is not expected to close by itself, so the process is killed; only its side
    // effects are checked from here.
    app.kill();
    app.waitForFinished();
    EXPECT_TRUE(app.readAllStandardOutput().isEmpty()) << "no translation was made";
    // No data folder, an unchanged listing and no Trash together show nothing was installed,
    // written or moved.
    EXPECT_FALSE(QFileInfo::exists(copy.home() + QStringLiteral("/.local/share/PiloZovizadud")));
    EXPECT_EQ(listing(), before) << "the apply mode touched the installed copy";
    EXPECT_FALSE(QFileInfo::exists(copy.home() + QStringLiteral("/.local/share/Trash")));
    EXPECT_TRUE(QFileInfo::exists(installed + QStringLiteral("/Contents/MacOS/zovizadud")));
}

TEST(AppUpdate, DownloadsStagesInstallsAndTheNewVersionGetsTheTextBack) {
    // A desktop of its own, so that the new version's window can be looked at undisturbed.
    const test::PrivateXServer desktop;
    ASSERT_FALSE(desktop.display().isEmpty()) << desktop.problem().toStdString();
    QTemporaryDir releases;
    // The service offers update files from this folder, which stays empty until the release cut
    // below is copied in.
    test::DevService service({.releasesDir = releases.path()});
    InstalledCopy copy(service.baseUrl());
    const QString installed = copy.home() + QStringLiteral("/Applications/墨舟.app");

    // Pointing the copy at this service broke its signature, which staging checks.
    ASSERT_EQ(QProcess::execute(pilo::test::codesignTool(),
                                {"--sign", pilo::test::codesignKey(), installed}),
              0);
    // 1.0.1: the installed copy (pointed at this service) cut by the release tool.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString out = copy.home() + QStringLiteral("/cut");
    // The release tool packs the re-signed copy as version 1.0.1, signed with both keys, into out;
    // every file it writes is then offered by the service.
    tool.start(pilo::test::releaseTool(),
               {"--bundle", installed, "--version", "1.0.1", "--codesign-key",
                pilo::test::codesignKey(), "--update-key", pilo::test::updateKey(), "--out", out});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0);
    for (const QString& name : QDir(out).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(out + "/" + name, releases.path() + "/" + name));
    }

    QProcess app;
    copy.prepare(app, desktop.display());
    // Started on the private display with text typed in, which the update must carry over to the
    // new version.
    app.setArguments({QStringLiteral("--smoke-text"), QStringLiteral("你好")});
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    // The first check, 4 s after launch, finds 1.0.1 and installs it at once: the app quits.
    ASSERT_TRUE(app.waitForFinished(90000))
        << "the update was not installed; updates folder: "
        << QDir(copy.home() + QStringLiteral("/.local/share/PiloZovizadud/updates"))
               .entryList()
               .join(' ')
               .toStdString()
        << "; service saw: "
        << QJsonDocument(service.lastRequest()).toJson(QJsonDocument::Compact).toStdString();
    // Exit code 0 shows the old version quit on purpose, so that the update could install.
    EXPECT_EQ(app.exitCode(), 0);

    const QString support = copy.home() + QStringLiteral("/.local/share/PiloZovizadud");
    QString started;
    QElapsedTimer timer;
    timer.start();
    // The new version confirms its start with a plan.json.started file somewhere under updates;
    // the loop polls for it every 100 ms for up to 60 s.
    while (timer.elapsed() < 60000 && started.isEmpty()) {
        QDirIterator it(support + QStringLiteral("/updates"), {QStringLiteral("plan.json.started")},
                        QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) started = it.next();
        QThread::msleep(100);
    }
    ASSERT_FALSE(started.isEmpty()) << "the new version did not confirm its start";
    QList<qint64> running;
    // Keeps only processes whose command line names both the update-plan flag and this test's
    // home, so other copies are not counted; exactly one new version must run.
    for (const qint64 pid : processesMentioning(QStringLiteral("--pilo-update-plan"))) {
        if (processesMentioning(copy.home()).contains(pid)) running.append(pid);
    }
    EXPECT_EQ(running.size(), 1);
    QFile info(installed + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("<string>1.0.1</string>"));
    // The text went over in the session file, which the new version took and removed.
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/update-session.json")));
    // Counts the entries, hidden ones included, in the Trash files folder under the test home.
    const QStringList trashed = QDir(copy.home() + QStringLiteral("/.local/share/Trash/files"))
                                    .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(trashed.size(), 1) << "the old version goes to the Trash";

    // The user sees the text typed into the old version, and its translation, in the new one.
    QStringList seen;
    // The window is read only when exactly one new version was found, polling every 500 ms for up
    // to 30 s until both the typed text and hello appear.
    if (running.size() == 1) {
        timer.restart();
        while (timer.elapsed() < 30000) {
            seen = recognisedLines(pictureOfWindowOf(desktop.display(), running.first()));
            if (seen.join('\n').contains(QStringLiteral("你好")) &&
                seen.join('\n').contains(QStringLiteral("hello"), Qt::CaseInsensitive)) {
                break;
            }
            QThread::msleep(500);
        }
    }
    EXPECT_TRUE(seen.join('\n').contains(QStringLiteral("你好"))) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.join('\n').contains(QStringLiteral("hello"), Qt::CaseInsensitive))
        << seen.join(" | ").toStdString();

    // The next launch removes what the update left: its apply folder (with the copy of the
    // application it ran from) and the package.
    for (const qint64 pid : running) ::kill(static_cast<pid_t>(pid), SIGTERM);
    timer.restart();
    // Waits up to 10 s for every process under this home to end, so the next launch runs alone.
    while (timer.elapsed() < 10000 && !processesMentioning(copy.home()).isEmpty()) {
        QThread::msleep(100);
    }
    const QDir updates(support + QStringLiteral("/updates"));
    // The leftovers are apply-* folders and .squashfs packages in the updates folder.
    const auto leftovers = [&] {
        return updates.entryList({QStringLiteral("apply-*"), QStringLiteral("*.squashfs")},
                                 QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    };
    ASSERT_FALSE(leftovers().isEmpty()) << "the updated version's own apply folder stays at first";
    QProcess next;
    copy.prepare(next, desktop.display());
    // A plain launch, with no arguments, is expected to clear the leftovers within 15 s.
    next.start();
    ASSERT_TRUE(next.waitForStarted());
    timer.restart();
    while (timer.elapsed() < 15000 && !leftovers().isEmpty()) QThread::msleep(100);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    next.terminate();
    next.waitForFinished(5000);
}

TEST(AppUpdate, ANewVersionThatFailsToStartIsRolledBackAndNotInstalledAgain) {
    // Without a display the test is skipped. With one, the app runs on the test's own display,
    // since prepare is given none.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the apply mode needs a display";
    QTemporaryDir releases;
    test::DevService service({.releasesDir = releases.path()});
    InstalledCopy copy(service.baseUrl());
    const QString installed = copy.home() + QStringLiteral("/Applications/墨舟.app");
    ASSERT_EQ(QProcess::execute(pilo::test::codesignTool(),
                                {"--sign", pilo::test::codesignKey(), installed}),
              0);
    // 1.0.1 whose executable quits at once, before it could confirm its start.
    const QString broken = copy.home() + QStringLiteral("/build/墨舟.app");
    QDir().mkpath(copy.home() + QStringLiteral("/build"));
    // cp -a keeps attributes, so the only difference from the signed installed copy is the
    // executable replaced below.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {"-a", installed, broken}), 0);
    const QString binary = broken + QStringLiteral("/Contents/MacOS/zovizadud");
    // The binary is removed first, so the script is written as a fresh file and then given
    // owner-only read, write and execute.
    QFile::remove(binary);
    QFile script(binary);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString out = copy.home() + QStringLiteral("/cut");
    ASSERT_EQ(QProcess::execute(pilo::test::releaseTool(),
                                {"--bundle", broken, "--version", "1.0.1", "--codesign-key",
                                 pilo::test::codesignKey(), "--update-key", pilo::test::updateKey(),
                                 "--out", out}),
              0);
    for (const QString& name : QDir(out).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(out + "/" + name, releases.path() + "/" + name));
    }

    QProcess app;
    copy.prepare(app);
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    // The old version quits to install the broken update.
    ASSERT_TRUE(app.waitForFinished(90000)) << "the update was not installed";

    // The apply mode puts 1.0.0 back and starts it again; it remembers the failed update.
    const QString support = copy.home() + QStringLiteral("/.local/share/PiloZovizadud");
    const QString record = support + QStringLiteral("/rolled-back-updates.json");
    QElapsedTimer timer;
    timer.start();
    QList<qint64> running;
    // Polls every 200 ms for up to 90 s until the rollback record exists and a process under this
    // home carries the update-plan flag.
    while (timer.elapsed() < 90000) {
        running.clear();
        for (const qint64 pid : processesMentioning(QStringLiteral("--pilo-update-plan"))) {
            if (processesMentioning(copy.home()).contains(pid)) running.append(pid);
        }
        if (QFileInfo::exists(record) && !running.isEmpty()) break;
        QThread::msleep(200);
    }
    ASSERT_TRUE(QFileInfo::exists(record)) << "no rollback was recorded";
    ASSERT_EQ(running.size(), 1) << "1.0.0 was not started again";
    // Its own first check, 4 s later, finds the same 1.0.1 and leaves it alone. The first
    // install showed what taking it looks like: a new apply folder, and the app quitting.
    const QDir updates(support + QStringLiteral("/updates"));
    const auto applyFolders = [&] {
        return updates.entryList({QStringLiteral("apply-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // A snapshot of the apply folders that already exist, so a new one can be told apart from the
    // failed run's.
    const QStringList foldersBefore = applyFolders();
    timer.restart();
    while (timer.elapsed() < 30000 && service.manifestRequests() < 2) QThread::msleep(50);
    ASSERT_EQ(service.manifestRequests(), 2) << "the restarted 1.0.0 never checked for updates";
    // Had it taken the update, staging would have begun within moments of the answer.
    const auto tookIt = [&] {
        // Taking the update shows either as an apply folder absent from the snapshot or as the
        // restarted process vanishing from /proc.
        const QStringList now = applyFolders();
        return std::any_of(
                   now.begin(), now.end(),
                   [&](const QString& folder) { return !foldersBefore.contains(folder); }) ||
               !QFileInfo::exists(QStringLiteral("/proc/%1").arg(running.first()));
    };
    // Watches for up to 10 s after the second check; an update being taken would show within that
    // time.
    timer.restart();
    while (timer.elapsed() < 10000 && !tookIt()) QThread::msleep(50);
    EXPECT_FALSE(tookIt()) << "the rolled-back update was staged again: "
                           << applyFolders().join(' ').toStdString();
    QFile info(installed + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The installed copy is back at version 1.0.0.
    EXPECT_TRUE(info.readAll().contains("<string>1.0.0</string>"));
    for (const qint64 pid : running) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

// An apply that fails before the new version runs (another process holds installation.lock for
// 60 s) must not loop: the old version comes back once, does not install the same package again
// at once, and leaves at most the one apply folder of the failed run; no further processes start.
TEST(AppUpdate, AnApplyThatCannotTakeTheInstallationLockDoesNotLoop) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the apply mode needs a display";
    QTemporaryDir releases;
    test::DevService service({.releasesDir = releases.path()});
    InstalledCopy copy(service.baseUrl());
    const QString installed = copy.home() + QStringLiteral("/Applications/墨舟.app");
    ASSERT_EQ(QProcess::execute(pilo::test::codesignTool(),
                                {"--sign", pilo::test::codesignKey(), installed}),
              0);
    const QString out = copy.home() + QStringLiteral("/cut");
    ASSERT_EQ(QProcess::execute(pilo::test::releaseTool(),
                                {"--bundle", installed, "--version", "1.0.1", "--codesign-key",
                                 pilo::test::codesignKey(), "--update-key", pilo::test::updateKey(),
                                 "--out", out}),
              0);
    for (const QString& name : QDir(out).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(out + "/" + name, releases.path() + "/" + name));
    }

    // Another process holds the installation lock for 60 s.
    const QString support = copy.home() + QStringLiteral("/.local/share/PiloZovizadud");
    // The support folder is created owner-only before the app runs, so the lock file can be placed
    // inside it.
    ASSERT_TRUE(QDir().mkpath(support));
    ASSERT_TRUE(
        QFile::setPermissions(support, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString lockPath = support + QStringLiteral("/installation.lock");
    QProcess holder;
    // flock takes an exclusive lock on the file and holds it while sleep runs, about 60 s.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-x"), lockPath, QStringLiteral("sleep"), QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Tries a non-blocking exclusive lock from this process, so a failure means another process
    // holds it. A successful probe gives its lock up when the file closes at the end of the
    // lambda.
    const auto heldElsewhere = [&] {
        QFile probe(lockPath);
        return probe.open(QIODevice::ReadWrite) && ::flock(probe.handle(), LOCK_EX | LOCK_NB) != 0;
    };
    while (timer.elapsed() < 10000 && !heldElsewhere()) QThread::msleep(20);
    // The loop above waits because flock may not have taken the lock yet when it starts.
    ASSERT_TRUE(heldElsewhere());

    QProcess app;
    copy.prepare(app);
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    const QDir updates(support + QStringLiteral("/updates"));
    const auto applyFolders = [&] {
        return updates.entryList({QStringLiteral("apply-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // The flock holder's own command line names the lock path inside the home, so it is removed
    // from the list.
    const auto ours = [&] {
        QList<qint64> found = processesMentioning(copy.home());
        found.removeAll(holder.processId());
        return found;
    };
    // Until the lock holder ends: the first install runs and fails, the old version comes back
    // and checks again; nothing piles up meanwhile.
    qsizetype mostFolders = 0;
    qsizetype mostProcesses = 0;
    // Samples until the holder ends, about 60 s. Each pass waits up to 50 ms on each process,
    // which paces the loop.
    while (holder.state() != QProcess::NotRunning) {
        mostFolders = std::max(mostFolders, applyFolders().size());
        mostProcesses = std::max(mostProcesses, ours().size());
        // Reaped as it ends: the apply mode waits for it to be gone, zombie or not.
        if (app.state() != QProcess::NotRunning) app.waitForFinished(50);
        // Waiting on the holder also ends the loop as soon as its sleep finishes.
        holder.waitForFinished(50);
    }
    EXPECT_EQ(app.state(), QProcess::NotRunning) << "the update was never tried";
    // Together with the upper bound below, exactly one apply folder was ever seen, the failed
    // run's, never more.
    EXPECT_GE(mostFolders, 1) << "an apply folder was never seen";
    // A second manifest request shows the old version came back and checked again.
    EXPECT_GE(service.manifestRequests(), 2) << "the old version never came back and checked";
    EXPECT_LE(mostFolders, 1) << applyFolders().join(' ').toStdString();
    // The restarted old version, and the apply mode's alert.
    EXPECT_LE(mostProcesses, 2);
    EXPECT_LE(applyFolders().size(), 1);
    QFile info(installed + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("<string>1.0.0</string>"));
    // Ends every process left under this home, the lock holder excluded.
    for (const qint64 pid : ours()) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

}  // namespace
}  // namespace pilo
