#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace pilo {

class ServerTrust;

// One transfer's cancellation handle; cancel() may come from any thread and stops the
// transfer at once.
class HttpsTask {
  public:
    void cancel();
    bool isCancelled() const { return cancelled_; }

  private:
    friend class HttpsSession;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    void* multi_ = nullptr;  // the running transfer's multi handle, for waking it
};

struct HttpsRequest {
    QByteArray method = "POST";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // How long the transfer may go without receiving a byte (connecting included); a slow but
    // live answer is limited only by the wait limit given to send() or download().
    std::chrono::milliseconds timeout{90000};
};

struct HttpsOutcome {
    enum class Kind { response, transportError, cancelled, waitTimedOut };
    Kind kind = Kind::transportError;
    int httpStatus = 0;
    QByteArray body;
    bool bodyOverLimit = false;     // send(): more than the limit arrived; the rest was not read
    bool downloadTooLarge = false;  // download(): cancelled past the size cap
    QString errorDescription;
};

// Blocking HTTPS transfers that trust only the shipped anchor, speak HTTPS only, verify the
// host name, answer no other challenge host and never follow redirects. Connections are kept
// open between transfers and reused, so that a request after the first costs no new TCP and TLS
// handshake; every new connection is checked against the anchor as the first was.
class HttpsSession {
  public:
    static constexpr qint64 kMaxDownloadBytes = 500'000'000;

    explicit HttpsSession(std::shared_ptr<const ServerTrust> trust);
    ~HttpsSession();
    HttpsSession(const HttpsSession&) = delete;
    HttpsSession& operator=(const HttpsSession&) = delete;

    // Runs the request on the calling thread until it ends, is cancelled, goes request.timeout
    // without receiving a byte (a transport error), or waitLimit passes.
    // Stops reading once more than bodyLimit bytes arrive.
    HttpsOutcome send(const HttpsRequest& request, HttpsTask& task,
                      std::chrono::milliseconds waitLimit, qint64 bodyLimit);
    // Streams the body into the file at destination (created 0600, truncated).
    HttpsOutcome download(const HttpsRequest& request, HttpsTask& task, const QString& destination,
                          std::chrono::milliseconds waitLimit);

    // Cancels every running transfer and closes the kept connections; later transfers are
    // cancelled before they start.
    void invalidate();

    const ServerTrust& trust() const { return *trust_; }

    // Where a body goes; defined with the transfer code.
    struct Sink;

    // A transfer engine with the connections its transfers left open; defined with the
    // transfer code.
    struct Channel;

  private:
    // At most this many channels, with their connections, wait for the next transfer.
    static constexpr std::size_t kMaxIdleChannels = 4;

    HttpsOutcome perform(const HttpsRequest& request, HttpsTask& task,
                         std::chrono::milliseconds waitLimit, Sink& sink);
    // Registers the task and hands it an idle channel (or a new one); null once invalidated.
    std::unique_ptr<Channel> enter(HttpsTask& task);
    // Unregisters the task and keeps its channel for the next transfer.
    void leave(HttpsTask& task, std::unique_ptr<Channel> channel);

    std::shared_ptr<const ServerTrust> trust_;
    std::mutex mutex_;
    std::set<HttpsTask*> running_;
    std::vector<std::unique_ptr<Channel>> idle_;
    bool invalidated_ = false;
};

}  // namespace pilo
