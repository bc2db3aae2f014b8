#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace pilo::test {

// A loopback TCP listener that speaks plain HTTP: it answers whatever arrives on a connection
// with "400 Bad Request" and closes it, as a web server without TLS does to a TLS handshake.
// Listens from construction to destruction.
class PlainHttpListener {
  public:
    PlainHttpListener();
    ~PlainHttpListener();
    PlainHttpListener(const PlainHttpListener&) = delete;
    PlainHttpListener& operator=(const PlainHttpListener&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT/": the address a client would wrongly expect TLS at.
    QString httpsUrl() const;
    // Connections accepted so far.
    int connections() const { return connections_; }

  private:
    void serve();

    int listenFd_ = -1;
    int stopFds_[2] = {-1, -1};  // a byte on the write end ends serve()
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace pilo::test
