#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pilo::test {

struct UpstreamRequest {
    std::string path;
    std::string authorization;
    QJsonObject body;
};

// A plain-HTTP engine on loopback (an OpenAI-compatible or LibreTranslate server) whose answer
// the test scripts; it records every request it received.
class FakeUpstream {
  public:
    using Answer = std::function<void(const UpstreamRequest&, httplib::Response&)>;
    explicit FakeUpstream(Answer answer);
    ~FakeUpstream();
    FakeUpstream(const FakeUpstream&) = delete;
    FakeUpstream& operator=(const FakeUpstream&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<UpstreamRequest> requests() const;

    // The wire formats the fakes answer in.
    static void chatAnswer(httplib::Response& response, const QString& content);
    static void chatError(httplib::Response& response, int status, const QString& message);
    static void libreAnswer(httplib::Response& response, const QJsonValue& translated);

  private:
    httplib::Server server_;
    Answer answer_;
    mutable std::mutex lock_;
    std::vector<UpstreamRequest> requests_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace pilo::test
