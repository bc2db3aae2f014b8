/*
 * Stands in for an SMS gateway on loopback. Each POST to /sms is recorded under lock_; the handler
 * then blocks on released_ while hold_ is set and answers with status_. answer() sets the status
 * and hold for requests that come later, and release() clears hold and wakes every waiting
 * handler. The destructor calls release() before stop() and join(), so no handler is left blocked.
 */
#include "server/sms_webhook_receiver.h"

#include <QJsonDocument>

namespace pilo::test {

SmsWebhookReceiver::SmsWebhookReceiver() {
    server_.Post("/sms", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock guard(lock_);
        received_.push_back(
            {request.get_header_value("X-Pilo-Sms-Secret"),
             request.get_header_value("Content-Type"),
             QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object()});
        // wait() unlocks lock_ while blocked, so answer(), release() and received() can still run
        // during a hold.
        released_.wait(guard, [this] { return !hold_; });
        // status_ is read after the wait, so a held request answers with whatever status was set
        // before release().
        response.status = status_;
        response.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

SmsWebhookReceiver::~SmsWebhookReceiver() {
    release();
    server_.stop();
    thread_.join();
}

void SmsWebhookReceiver::answer(int status, bool hold) {
    std::lock_guard guard(lock_);
    status_ = status;
    hold_ = hold;
}

void SmsWebhookReceiver::release() {
    {
        std::lock_guard guard(lock_);
        hold_ = false;
    }
    released_.notify_all();
}

std::vector<SmsWebhookReceiver::Received> SmsWebhookReceiver::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

}  // namespace pilo::test
