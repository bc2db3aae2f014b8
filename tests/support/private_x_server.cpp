/*
 * Starts a private Xvfb server and an openbox window manager as child processes, then records the
 * display they share, or a reason when either fails. The constructor spawns Xvfb with -displayfd
 * on a pipe and reads the display number it writes. It then spawns openbox on that display and
 * polls the root window until a window manager announces itself. display_ is set only once both
 * are up; on a failure the children already started are stopped and problem_ is set. stop()
 * terminates and reaps a child and marks its pid gone, so the destructor and the failure paths can
 * call it on either pid more than once.
 */
#include "support/private_x_server.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pilo::test {

namespace {

using namespace std::chrono_literals;

// Owns one xcb connection for the length of a check. xcb_connect returns a connection object even
// when it fails, so ok() must be tested before use, and the destructor disconnects in either case.
struct Connection {
    explicit Connection(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return xcb_connection_has_error(c) == 0; }
    xcb_connection_t* c;
};

// A window manager announces itself on the root window.
bool windowManagerRunning(const std::string& display) {
    const Connection connection(display);
    if (!connection.ok()) return false;
    // The first screen's root window, where the check property is read.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // only_if_exists is 1, so an atom no client has interned yet comes back as XCB_ATOM_NONE
    // instead of being created, and that already means no manager has set the property.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.c, xcb_intern_atom(connection.c, 1, sizeof name - 1, name),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection.c,
            xcb_get_property(connection.c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    // Reads one WINDOW-typed value; a non-empty value means some client has set the check property
    // on the root.
    return property && xcb_get_property_value_length(property.get()) > 0;
}

// In the parent it returns the child's pid, or -1 if fork failed. The child never returns: it sets
// DISPLAY when one is given and sends stdout and stderr to /dev/null. It closes every descriptor
// from 3 to 255 except keepFd, so the child inherits no test sockets or pipes, then execs, exiting
// with 127 if the program cannot run.
pid_t spawn(const std::vector<std::string>& arguments, int keepFd, const std::string& display) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

PrivateXServer::PrivateXServer() {
    // The server picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = QStringLiteral("no pipe");
        return;
    }
    // Xvfb gets the number of the pipe's write end as -displayfd, and that descriptor is kept open
    // across the spawn; the empty display leaves DISPLAY as inherited.
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                     "-nolisten", "tcp", "-noreset"},
                    fds[1], {});
    // The parent drops its copy of the write end, so once Xvfb exits or closes it, read sees end
    // of file instead of waiting out the timeout.
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char buffer[16];
    // Reads until a newline arrives, the pipe closes or fails, or 10 s pass with no data; each
    // wait restarts the 10 s. For example "99\n" yields the display ":99".
    while (poll(&ready, 1, 10000) > 0) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // Nothing read means Xvfb failed or was too slow; it is stopped so that no server is left
    // behind.
    if (number.empty()) {
        problem_ = QStringLiteral("Xvfb did not start");
        stop(server_);
        return;
    }
    const std::string display = ":" + number;

    // No descriptor is kept, so openbox inherits none of the test's descriptors above stderr.
    windowManager_ = spawn({"openbox", "--sm-disable"}, -1, display);
    // Checks every 50 ms for up to 10 s, about 200 checks, each over a fresh connection.
    for (auto waited = 0ms; waited < 10s; waited += 50ms) {
        if (windowManagerRunning(display)) {
            display_ = QString::fromStdString(display);
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    problem_ = QStringLiteral("openbox did not start");
    stop(windowManager_);
    stop(server_);
}

PrivateXServer::~PrivateXServer() {
    stop(windowManager_);
    stop(server_);
}

// Sends SIGTERM and waits for the child to exit, so it is reaped. A pid of -1 (never started or
// failed fork) or 0 is skipped, and resetting to -1 makes a second call do nothing.
void PrivateXServer::stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace pilo::test
