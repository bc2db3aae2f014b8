#include "service/https_session.h"

#include "platform/file_texts.h"
#include "platform/smoke_output.h"
#include "platform/unique_fd.h"
#include "service/server_trust.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>

namespace pilo {

using Clock = std::chrono::steady_clock;

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// One transfer at a time. The multi handle keeps the connections its transfers left open, so the
// next transfer to the same server reuses one; the handshake data outlives every transfer, since a
// kept connection's TLS context still points at it.
struct HttpsSession::Channel {
    struct Handshake {
        const ServerTrust* trust = nullptr;
        // The host of the transfer that opens a connection.
        QString host;
        // The host was refused before its certificate was evaluated.
        bool hostRefused = false;
    };

    Handshake handshake;
    // After the handshake data, so that the connections close first.
    std::unique_ptr<CURLM, MultiDeleter> multi{curl_multi_init()};
};

// Where the body goes, with the limits that stop a transfer.
struct HttpsSession::Sink {
    virtual ~Sink() = default;
    // False stops the transfer.
    virtual bool write(const char* data, size_t size) = 0;
    // False stops the transfer (announced or received size past the cap).
    virtual bool progress(curl_off_t /*expected*/, curl_off_t /*received*/) { return true; }
};

namespace {

struct MemorySink : HttpsSession::Sink {
    explicit MemorySink(qint64 limit) : limit(limit) {}
    bool write(const char* data, size_t size) override {
        if (body.size() + static_cast<qint64>(size) > limit) {
            overLimit = true;
            return false;
        }
        body.append(data, static_cast<qsizetype>(size));
        return true;
    }
    qint64 limit;
    QByteArray body;
    bool overLimit = false;
};

struct FileSink : HttpsSession::Sink {
    explicit FileSink(UniqueFd file) : file(std::move(file)) {}
    bool write(const char* data, size_t size) override {
        written += static_cast<qint64>(size);
        if (written > HttpsSession::kMaxDownloadBytes) {
            tooLarge = true;
            return false;
        }
        while (size > 0) {
            const ssize_t n = ::write(file.get(), data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                writeFailed = true;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool progress(curl_off_t expected, curl_off_t received) override {
        if (expected > HttpsSession::kMaxDownloadBytes ||
            received > HttpsSession::kMaxDownloadBytes) {
            tooLarge = true;
            return false;
        }
        return true;
    }
    UniqueFd file;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

struct TransferContext {
    HttpsSession::Sink* sink;
    HttpsTask* task;
    // Any byte of the answer (header or body) restarts the request timeout.
    Clock::time_point lastReceived;
};

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<TransferContext*>(user);
    context->lastReceived = Clock::now();
    if (context->task->isCancelled()) return 0;
    return context->sink->write(data, size * count) ? size * count : 0;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
    static_cast<TransferContext*>(user)->lastReceived = Clock::now();
    return size * count;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* context = static_cast<TransferContext*>(user);
    if (context->task->isCancelled()) return 1;
    return context->sink->progress(dltotal, dlnow) ? 0 : 1;
}

// OpenSSL's whole-chain check, called once per handshake when the server has presented its
// certificate: the moment the server's identity is challenged.
int onServerCertificate(X509_STORE_CTX* store, void* user) {
    auto* handshake = static_cast<HttpsSession::Channel::Handshake*>(user);
    smoke::printIfEnabled(QStringLiteral("TLS_CHALLENGE: ServerTrust %1 expected %2")
                              .arg(handshake->host, handshake->trust->origin().host()));
    if (!handshake->trust->acceptsChallengeHost(handshake->host)) {
        // Another host is never answered, not even with a valid certificate.
        handshake->hostRefused = true;
        X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
        return 0;
    }
    return X509_verify_cert(store);
}

// Called for each new TLS connection before its handshake (a reused one has none); curl has set
// up the anchor and the verification mode by then.
CURLcode onTlsContext(CURL*, void* sslContext, void* user) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), onServerCertificate, user);
    return CURLE_OK;
}

bool isTrustFailure(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

}  // namespace

void HttpsTask::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

HttpsSession::HttpsSession(std::shared_ptr<const ServerTrust> trust) : trust_(std::move(trust)) {
    initialiseCurlOnce();
}

HttpsSession::~HttpsSession() {
    invalidate();
}

void HttpsSession::invalidate() {
    std::vector<std::unique_ptr<Channel>> closing;
    {
        std::lock_guard lock(mutex_);
        invalidated_ = true;
        for (HttpsTask* task : running_) task->cancel();
        closing.swap(idle_);
    }
    // The kept connections close here, outside the lock.
}

std::unique_ptr<HttpsSession::Channel> HttpsSession::enter(HttpsTask& task) {
    std::unique_ptr<Channel> channel;
    {
        std::lock_guard lock(mutex_);
        if (invalidated_) return nullptr;
        running_.insert(&task);
        if (!idle_.empty()) {
            // The channel used last holds the connection most likely still open.
            channel = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!channel) {
        channel = std::make_unique<Channel>();
        channel->handshake.trust = trust_.get();
    }
    return channel;
}

void HttpsSession::leave(HttpsTask& task, std::unique_ptr<Channel> channel) {
    {
        std::lock_guard lock(mutex_);
        running_.erase(&task);
        if (channel && channel->multi && !invalidated_ && idle_.size() < kMaxIdleChannels) {
            idle_.push_back(std::move(channel));
        }
    }
    // A channel not kept (the session was invalidated meanwhile, or enough are waiting) closes
    // its connections here, outside the lock.
}

HttpsOutcome HttpsSession::send(const HttpsRequest& request, HttpsTask& task,
                                std::chrono::milliseconds waitLimit, qint64 bodyLimit) {
    MemorySink sink(bodyLimit);
    HttpsOutcome outcome = perform(request, task, waitLimit, sink);
    if (sink.overLimit) {
        outcome.kind = HttpsOutcome::Kind::response;
        outcome.bodyOverLimit = true;
        outcome.errorDescription.clear();
    }
    outcome.body = std::move(sink.body);
    return outcome;
}

HttpsOutcome HttpsSession::download(const HttpsRequest& request, HttpsTask& task,
                                    const QString& destination,
                                    std::chrono::milliseconds waitLimit) {
    UniqueFd file(::open(QFile::encodeName(destination).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        HttpsOutcome failed;
        failed.errorDescription = QStringLiteral("无法创建下载文件。");
        return failed;
    }
    FileSink sink(std::move(file));
    HttpsOutcome outcome = perform(request, task, waitLimit, sink);
    if (sink.tooLarge) {
        outcome.kind = HttpsOutcome::Kind::cancelled;
        outcome.downloadTooLarge = true;
    } else if (sink.writeFailed) {
        outcome.kind = HttpsOutcome::Kind::transportError;
        outcome.errorDescription = file_texts::kCannotWrite + QStringLiteral("下载文件。");
    }
    return outcome;
}

HttpsOutcome HttpsSession::perform(const HttpsRequest& request, HttpsTask& task,
                                   std::chrono::milliseconds waitLimit, Sink& sink) {
    HttpsOutcome outcome;
    TransferContext context{&sink, &task, {}};

    std::unique_ptr<Channel> channel = task.isCancelled() ? nullptr : enter(task);
    if (!channel) {
        outcome.kind = HttpsOutcome::Kind::cancelled;
        return outcome;
    }
    // Destroyed last: the channel goes back only once the transfer has left it.
    struct Leave {
        HttpsSession* session;
        HttpsTask& task;
        std::unique_ptr<Channel>& channel;
        ~Leave() { session->leave(task, std::move(channel)); }
    } leaveGuard{this, task, channel};

    if (request.url.scheme() != QLatin1String("https")) {
        outcome.kind = HttpsOutcome::Kind::transportError;
        outcome.errorDescription = QStringLiteral("unsupported URL scheme");
        return outcome;
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    CURLM* multi = channel->multi.get();
    if (!easy || multi == nullptr) {
        outcome.errorDescription = QStringLiteral("out of memory");
        return outcome;
    }
    Channel::Handshake& handshake = channel->handshake;
    handshake.host = request.url.host();
    handshake.hostRefused = false;
    // A transfer that ends early (cancelled, over a limit, out of time) is removed mid-way, and
    // curl closes its connection rather than keep a half-read one.
    struct MultiGuard {
        CURLM* multi;
        CURL* easy;
        HttpsTask& task;
        ~MultiGuard() {
            {
                std::lock_guard lock(task.mutex_);
                task.multi_ = nullptr;
            }
            curl_multi_remove_handle(multi, easy);
        }
    } multiGuard{multi, easy.get(), task};

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* c = easy.get();
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // The shipped anchor is the only trusted authority: the default CA file and folder must go
    // too, or every public CA stays trusted.
    curl_blob anchor{const_cast<char*>(trust_->anchorPem().constData()),
                     static_cast<size_t>(trust_->anchorPem().size()), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &anchor);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // No session resumption: a new connection always presents the server's certificate, which
    // is checked as on the first one.
    curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onTlsContext);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &handshake);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &context);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const QByteArray line = name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    }
    // No "Expect: 100-continue" round trip for small bodies.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    curl_multi_add_handle(multi, c);
    {
        std::lock_guard lock(task.mutex_);
        task.multi_ = multi;
    }

    // The request timeout is an idle limit, as the platform's is: it runs from the start
    // (connecting included) and again from every byte received, so a slow but live answer is
    // ended only by the caller's wait limit. Both are measured from the same start, so a silent
    // server always meets the shorter limit first.
    const auto start = Clock::now();
    const auto deadline = start + waitLimit;
    context.lastReceived = start;
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        if (task.isCancelled()) {
            outcome.kind = HttpsOutcome::Kind::cancelled;
            return outcome;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            outcome.errorDescription = QStringLiteral("transfer failed");
            return outcome;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished) break;
        const auto idleDeadline = context.lastReceived + request.timeout;
        const auto now = Clock::now();
        if (now >= std::min(deadline, idleDeadline)) {
            if (idleDeadline < deadline) {
                outcome.kind = HttpsOutcome::Kind::transportError;
                outcome.errorDescription =
                    QStringLiteral("The request timed out: no data for %1 ms.")
                        .arg(request.timeout.count());
            } else {
                outcome.kind = HttpsOutcome::Kind::waitTimedOut;
            }
            return outcome;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline, idleDeadline) - now);
        curl_multi_poll(multi, nullptr, 0,
                        static_cast<int>(std::clamp<long long>(left.count(), 1, 1000)), nullptr);
    }

    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        outcome.kind = HttpsOutcome::Kind::response;
        outcome.httpStatus = static_cast<int>(status);
        return outcome;
    }
    if (task.isCancelled()) {
        outcome.kind = HttpsOutcome::Kind::cancelled;
        return outcome;
    }
    outcome.kind = HttpsOutcome::Kind::transportError;
    outcome.errorDescription =
        QString::fromUtf8(errorBuffer[0] != 0 ? errorBuffer : curl_easy_strerror(result));
    if (isTrustFailure(result) && !handshake.hostRefused)
        smoke::printIfEnabled(QStringLiteral("TRUST_ERROR: ") + outcome.errorDescription);
    return outcome;
}

}  // namespace pilo
