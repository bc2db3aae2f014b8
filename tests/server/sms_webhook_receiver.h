#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pilo::test {

// An SMS gateway on loopback that records what the server POSTs and answers with a status the
// test sets; "hold" keeps each request waiting until release() or the end of the receiver.
class SmsWebhookReceiver {
  public:
    struct Received {
        std::string secret;  // the X-Pilo-Sms-Secret header
        std::string contentType;
        QJsonObject body;
    };

    SmsWebhookReceiver();
    ~SmsWebhookReceiver();
    SmsWebhookReceiver(const SmsWebhookReceiver&) = delete;
    SmsWebhookReceiver& operator=(const SmsWebhookReceiver&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sms"; }
    void answer(int status, bool hold = false);
    void release();
    std::vector<Received> received() const;

  private:
    httplib::Server server_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<Received> received_;
    int status_ = 200;
    bool hold_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace pilo::test
