/*
 * Helpers that let tests run against a real X server. ChildProcess forks and execs a program, and
 * sends SIGTERM to it and reaps it on destruction or move-assignment. PrivateXServer starts Xvfb
 * and learns its display number through a pipe. startWindowManager launches openbox and polls over
 * short-lived xcb connections until openbox both publishes _NET_CLIENT_LIST_STACKING and lists a
 * freshly mapped probe window. TestWindows drives the helper program through its standard streams,
 * and rootGeometry and frameExtents each query one window over a new connection to $DISPLAY.
 */
#include "screenshot/x11_test_session.h"
#include "common/test_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace pilo::test {

namespace {

// xcb replies are allocated with malloc and must be released with free; Reply ties that release to
// scope.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// xcb_connect returns a connection object even on failure, so each caller tests
// xcb_connection_has_error rather than null, and this deleter still disconnects it.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// The atom is interned with only_if_exists set, so the lookup never creates it. A length of 0
// fetches only the type, which is all the check needs: the root must carry the list as WINDOW.
bool windowManagerRuns() {
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection.get(), xcb_intern_atom(connection.get(), 1, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection.get(),
        xcb_get_property(connection.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 0), nullptr));
    return list && list->type == XCB_ATOM_WINDOW;
}

// Whether a window mapped now gets managed: openbox announces itself before it is ready and may
// miss a window mapped during its start.
bool managesANewWindow() {
    // Maps a 10 × 10 probe on the root and polls the stacking list every 10 ms for up to one
    // second until the probe appears in it.
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) return false;
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
    bool managed = false;
    QDeadlineTimer deadline(1000);
    while (!managed && !deadline.hasExpired() && atom) {
        const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096),
            nullptr));
        if (list && list->format == 32) {
            const auto* windows =
                static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            // xcb_get_property_value_length counts bytes, so with format 32 it is divided by 4 to
            // get the number of windows.
            const int count = xcb_get_property_value_length(list.get()) / 4;
            managed = std::find(windows, windows + count, probe) != windows + count;
        }
        if (!managed) QThread::msleep(10);
    }
    xcb_destroy_window(c, probe);
    // A round trip, so the server has handled the destroy before the function returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return managed;
}

}  // namespace

// The argv pointers point into `arguments`, which outlives the exec because the child execs at
// once. A failed fork leaves pid_ at -1, which every member treats as no process.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments, int inheritFd) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Clears close-on-exec on the one descriptor the child must keep, for example the pipe end
        // Xvfb is told to write to.
        if (inheritFd >= 0) fcntl(inheritFd, F_SETFD, 0);
        execvp(argv[0], argv.data());
        // _exit skips the parent's atexit handlers and buffers in the copied process when exec
        // fails.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    end();
}

// The source's pid becomes -1 so its destructor does not end the moved process.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        end();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

// WNOHANG makes waitpid return 0 while the child lives; once the child has exited, the call reaps
// it and the result is false.
bool ChildProcess::isRunning() const {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

// The pid becomes -1 after the blocking wait, so a second call, from the destructor or a move,
// does nothing.
void ChildProcess::end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

PrivateXServer::PrivateXServer(const QString& screen) {
    int fds[2];
    // With O_CLOEXEC on both ends, only the write end named on the command line reaches Xvfb.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    server_ = ChildProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            screen.toStdString(), "-nolisten", "tcp", "-br", "-noreset"},
                           fds[1]);
    // The parent drops its copy of the write end so that read sees end-of-file if Xvfb exits
    // without writing.
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end-of-file, an error or 20 s of silence, so
    // "99\n" gives the display ":99".
    while (poll(&readable, 1, 20000) == 1) {
        char letter = 0;
        if (read(fds[0], &letter, 1) != 1 || letter == '\n') break;
        number += letter;
    }
    close(fds[0]);
    if (!number.empty()) display_ = QStringLiteral(":") + QString::fromStdString(number);
}

// Both checks are needed, since openbox may publish its list before it manages new windows. After
// 20 s, or if openbox exits, an empty ChildProcess is returned.
ChildProcess startWindowManager() {
    ChildProcess manager({"openbox", "--sm-disable"});
    QDeadlineTimer deadline(20000);
    while (!windowManagerRuns() || !managesANewWindow()) {
        if (deadline.hasExpired() || !manager.isRunning()) return {};
        QThread::msleep(10);
    }
    return manager;
}

// Reads lines until "ready", taking each "window <id>" line's id from the 7th character. A start
// or read timeout of 20 s returns with ready_ still false.
TestWindows::TestWindows(const QStringList& descriptions) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(pilo::test::captureTestWindowsProgram(), descriptions);
    if (!process_.waitForStarted(20000)) return;
    for (;;) {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(20000)) return;
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line == QLatin1String("ready")) break;
        if (line.startsWith(QLatin1String("window "))) windows_.push_back(line.mid(7).toUInt());
    }
    ready_ = true;
}

// Closes the helper's input and waits up to 10 s, then kills the helper and waits again so it is
// reaped.
TestWindows::~TestWindows() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished();
}

// Sends "raise <index>" and succeeds only when the next line the helper writes is "raised".
bool TestWindows::raise(int index) {
    process_.write(QByteArray("raise ") + QByteArray::number(index) + "\n");
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(20000)) return false;
    }
    return process_.readLine().trimmed() == "raised";
}

// get_geometry gives the size, but its x and y are relative to the parent, so the corner comes
// from translating the window's origin (0, 0) to root coordinates.
QRect rootGeometry(quint32 window) {
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        connection.get(), xcb_get_geometry(connection.get(), window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> corner(xcb_translate_coordinates_reply(
        connection.get(), xcb_translate_coordinates(connection.get(), window, root, 0, 0),
        nullptr));
    if (!geometry || !corner) return {};
    return {corner->dst_x, corner->dst_y, geometry->width, geometry->height};
}

// Asks for at most four 32-bit values; any length other than 16 bytes gives nullopt.
std::optional<QMargins> frameExtents(quint32 window) {
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) return std::nullopt;
    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection.get(), xcb_intern_atom(connection.get(), 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection.get(),
        xcb_get_property(connection.get(), 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 16) return std::nullopt;
    const auto* sides = static_cast<const quint32*>(xcb_get_property_value(property.get()));
    // The property holds left, right, top and bottom while QMargins takes left, top, right and
    // bottom, hence the indexes 0, 2, 1 and 3.
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

}  // namespace pilo::test
