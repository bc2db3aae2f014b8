#include "support/plain_http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace pilo::test {
namespace {

// Owns one descriptor.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over and leaves -1, so the destructor closes nothing.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("plain HTTP listener: ") + what + ": " +
                             std::strerror(errno));
}

void answerPlainHttp(int fd) {
    // Wait briefly for the client's first bytes (a TLS hello here), as a server reads the
    // request line before it answers.
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 2000) > 0) {
        char buffer[4096];
        // The bytes are read only to be dropped; the answer never depends on them.
        [[maybe_unused]] const ssize_t ignored = ::recv(fd, buffer, sizeof buffer, 0);
    }
    static constexpr char kAnswer[] =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
        "Connection: close\r\n\r\nBad Request";
    // MSG_NOSIGNAL keeps a client that has already hung up from raising SIGPIPE here; sizeof - 1
    // leaves out the terminating NUL, and "Bad Request" is the 11 bytes Content-Length announces.
    [[maybe_unused]] const ssize_t sent = ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
}

}  // namespace

PlainHttpListener::PlainHttpListener() {
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("bind");
    if (::listen(listener.get(), 16) != 0) fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("getsockname");
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) fail("pipe");
    // Until the release calls below, any failure, including std::thread throwing, closes the
    // socket and both pipe ends through these owners.
    Fd stopRead(pipeFds[0]), stopWrite(pipeFds[1]);
    port_ = ntohs(address.sin_port);
    listenFd_ = listener.get();
    stopFds_[0] = stopRead.get();
    stopFds_[1] = stopWrite.get();
    thread_ = std::thread([this] { serve(); });
    // From here the destructor closes them.
    listener.release();
    stopRead.release();
    stopWrite.release();
}

PlainHttpListener::~PlainHttpListener() {
    // Any byte makes the stop pipe readable, which ends the serve loop.
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(stopFds_[1], &stop, 1);
    thread_.join();
    ::close(stopFds_[0]);
    ::close(stopFds_[1]);
    ::close(listenFd_);
}

QString PlainHttpListener::httpsUrl() const {
    return QStringLiteral("https://127.0.0.1:%1/").arg(port_);
}

void PlainHttpListener::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFds_[0], POLLIN, 0}};
        // Waits with no timeout; a signal interruption just polls again, while any other poll
        // error ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe is checked first, so a pending connection is not served once stopping has
        // begun.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        // The connection is closed at the end of each pass when its owner goes out of scope, right
        // after the answer is sent.
        Fd connection(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) continue;
        ++connections_;
        answerPlainHttp(connection.get());
    }
}

}  // namespace pilo::test
