/*
 * Runs an httplib server on a loopback port picked at construction and serves it on its own
 * thread. POSTs to the chat-completions path and the translate path go through one handler. That
 * handler records the path, the Authorization header and the JSON body, then passes the same
 * record to the test's Answer callback, which fills in the response. requests() copies the record
 * list under the same mutex, so a test can read it while the server thread is still appending. The
 * static helpers write the JSON shapes a callback answers with, and the destructor stops the
 * server before joining its thread.
 */
#include "fake_upstream.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace pilo::test {

FakeUpstream::FakeUpstream(Answer answer) : answer_(std::move(answer)) {
    // Runs on httplib's worker threads. A body that is not a JSON object is recorded as an empty
    // QJsonObject rather than refused.
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        UpstreamRequest seen{
            request.path, request.get_header_value("Authorization"),
            QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object()};
        {
            // The lock covers only the append, so answer_ runs unlocked and a slow callback does
            // not block readers of requests().
            std::lock_guard guard(lock_);
            requests_.push_back(seen);
        }
        answer_(seen, response);
    };
    server_.Post("/v1/chat/completions", handle);
    server_.Post("/translate", handle);
    // Binding happens before the listening thread starts, so port_ and url() are valid as soon as
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

FakeUpstream::~FakeUpstream() {
    // stop() makes listen_after_bind return. Without it, join() would wait forever.
    server_.stop();
    thread_.join();
}

std::vector<UpstreamRequest> FakeUpstream::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void FakeUpstream::chatAnswer(httplib::Response& response, const QString& content) {
    const QJsonObject answer{
        {"id", "chatcmpl-1"},
        {"object", "chat.completion"},
        {"choices", QJsonArray{QJsonObject{
                        {"index", 0},
                        {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                        {"finish_reason", "stop"}}}}};
    response.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json");
}

// The status is set as well as the body, so a failing answer carries both the code and an error
// object with a fixed type.
void FakeUpstream::chatError(httplib::Response& response, int status, const QString& message) {
    response.status = status;
    const QJsonObject error{{"error", QJsonObject{{"message", message}, {"type", "server_error"}}}};
    response.set_content(QJsonDocument(error).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json");
}

// Because translated is any QJsonValue, the translatedText field can be a string, an array or some
// other type.
void FakeUpstream::libreAnswer(httplib::Response& response, const QJsonValue& translated) {
    response.set_content(QJsonDocument(QJsonObject{{"translatedText", translated}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString(),
                         "application/json");
}

}  // namespace pilo::test
