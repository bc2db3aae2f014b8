/*
 * Runs the gateway's background work. Each public call posts a closure onto one of three dispatch
 * queues owned by a shared Core, and results come back to the main thread through mainContext. A
 * translation moves from the cache queue (lookup) to the translation queue (network fetch), back
 * to the cache queue (store), and then to the main thread, checking its request's cancellation at
 * each hop. Starting a new translation cancels the previous one. The access token is fetched once
 * under connectionLock and reused until accountDidChange clears it, and the Gateway destructor
 * stops and then waits on the work group.
 */
#include "translation/gateway.h"

#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/gateway_error.h"
#include "platform/smoke_output.h"
#include "platform/support_folder.h"
#include "service/access_token_provider.h"
#include "service/https_session.h"
#include "service/server_trust.h"
#include "service/service_endpoints.h"
#include "translation/translation_answer.h"
#include "translation/translation_cache.h"
#include "translation/translation_request.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>

#include <atomic>
#include <mutex>

namespace pilo {

namespace {

// The two gateway messages handed to endpoints::interpretAnswer for every HTTP answer that
// sendRequest reads.
const endpoints::AnswerMessages kAnswerMessages{gatewayMessages::kTransport,
                                                gatewayMessages::kUnavailable};

}  // namespace

// Held by a shared_ptr so that queued closures can reach it weakly through weak_from_this while
// the Gateway keeps the only strong reference.
struct Gateway::Core : std::enable_shared_from_this<Core> {
    Core(const Bundle& bundle, std::optional<QString> folder, Transport transport,
         SessionConfiguration configuration, std::shared_ptr<AccessTokenProvider> tokens);

    // Runs fn on the queue unless the gateway is gone by then; the gateway waits for it.
    void post(dispatch::Queue& queue, std::function<void(Core&)> fn);
    // Hands the outcome to the main thread unless the request was cancelled by then.
    template <class T>
    void deliver(const std::shared_ptr<TranslationRequest>& request,
                 const std::function<void(Result<T>)>& completion, Result<T> outcome) {
        // The cancellation check runs on the main thread, so a translation cancelled after its hop
        // to main was queued is still dropped.
        dispatch::toMain(&mainContext, [request, completion, outcome = std::move(outcome)] {
            if (!request->isCancelled()) completion(outcome);
        });
    }

    Result<QStringList> fetchTranslation(const QStringList& texts, bool layout,
                                         TranslationDirection direction,
                                         TranslationRequest& request,
                                         std::optional<QString>* revision);
    Result<QJsonObject> sendRequest(const QString& path, const QJsonObject& body,
                                    TranslationRequest* request);
    Result<QString> ensureAccessToken();
    TranslationCache& cache();
    Result<void> clearCacheOnQueue();

    std::shared_ptr<const ServerTrust> trust;
    std::unique_ptr<HttpsSession> session;
    Transport transport;
    SessionConfiguration configuration;
    std::shared_ptr<AccessTokenProvider> tokens;
    QString supportFolder;
    QString version;
    // Deliveries to the main thread are dropped once the gateway is gone.
    QObject mainContext;

    // Guards accessToken, which the connection queue, the translation queue and accountDidChange
    // on the main thread all read or write.
    std::mutex connectionLock;
    // Empty means not fetched yet: ensureAccessToken fills it on demand and accountDidChange
    // empties it.
    QString accessToken;
    // Set by stop. startTranslation checks it after registering its request, so a stopped gateway
    // posts no new translation.
    std::atomic<bool> stopped{false};
    // Guards activeTranslation, which startTranslation swaps and stop reads.
    std::mutex translationLock;
    // The latest translation request; it is cancelled when a newer one replaces it or when stop
    // runs.
    std::shared_ptr<TranslationRequest> activeTranslation;
    std::unique_ptr<TranslationCache> cacheStore;  // touched on cacheQueue only

    // Counts closures posted through post; the destructor waits for it to reach zero.
    std::shared_ptr<dispatch::Group> work = std::make_shared<dispatch::Group>();
    // Serial, so connect closures run one at a time in the order they were posted.
    dispatch::Queue connectionQueue{QStringLiteral("com.pilo.zovizadud.connection"),
                                    dispatch::Queue::Kind::serial, dispatch::Qos::standard};
    // Concurrent, so fetches of overlapping translations may run side by side; each one checks
    // only its own request's cancellation.
    dispatch::Queue translationQueue{QStringLiteral("com.pilo.zovizadud.requests"),
                                     dispatch::Queue::Kind::concurrent,
                                     dispatch::Qos::userInitiated};
    // Serial, and every TranslationCache call in this file runs here, as the lock-free cache
    // requires.
    dispatch::Queue cacheQueue{QStringLiteral("com.pilo.zovizadud.cache"),
                               dispatch::Queue::Kind::serial, dispatch::Qos::userInitiated};
};

// Falls back to AnonymousAccessTokenProvider without a provider, to defaultSupportFolder without a
// folder, and to 0.0.0 when the bundle has no version string. makeFolder runs in the constructor,
// so a folder failure surfaces from the Gateway constructor itself.
Gateway::Core::Core(const Bundle& bundle, std::optional<QString> folder, Transport transport,
                    SessionConfiguration configuration, std::shared_ptr<AccessTokenProvider> tokens)
    : trust(std::make_shared<const ServerTrust>(bundle)),
      session(std::make_unique<HttpsSession>(trust)),
      transport(std::move(transport)),
      configuration(configuration),
      tokens(tokens ? std::move(tokens) : std::make_shared<AnonymousAccessTokenProvider>()),
      supportFolder(folder.value_or(defaultSupportFolder())),
      version(bundle.infoString(QStringLiteral("CFBundleShortVersionString"))
                  .value_or(QStringLiteral("0.0.0"))) {
    makeFolder(supportFolder);
}

void Gateway::Core::post(dispatch::Queue& queue, std::function<void(Core&)> fn) {
    // Counted on the calling thread before the closure is queued, so the destructor's wait cannot
    // see zero while a posted closure is still pending.
    work->enter();
    // Captures the Core weakly and the group strongly, so a pending closure keeps the count alive
    // without keeping the Core alive.
    queue.async([weak = weak_from_this(), work = work, fn = std::move(fn)] {
        {
            // Released before leave(), so the gateway's own reference is the last one once
            // its destructor has waited: the core never ends on one of its own queues.
            if (const std::shared_ptr<Core> core = weak.lock()) fn(*core);
        }
        work->leave();
    });
}

QString Gateway::defaultSupportFolder() {
    return supportFolderPath();
}

Gateway::Gateway(const Bundle& bundle, std::optional<QString> supportFolder, Transport transport,
                 SessionConfiguration configuration, std::shared_ptr<AccessTokenProvider> tokens)
    : core_(std::make_shared<Core>(bundle, std::move(supportFolder), std::move(transport),
                                   configuration, std::move(tokens))) {}

Gateway::~Gateway() {
    // The order matters: stop cancels the active request and invalidates the session first, so
    // in-flight fetches return before wait blocks.
    stop();
    // Stopped work ends quickly; a hop queued by work in flight is counted before that work
    // leaves, so nothing is left behind once the count is zero.
    core_->work->wait();
}

const QString& Gateway::supportFolder() const {
    return core_->supportFolder;
}

const ServerTrust& Gateway::trust() const {
    return *core_->trust;
}

// Created lazily on first use, which is always on cacheQueue. The scope is the service origin, so
// a file written for another origin is not loaded.
TranslationCache& Gateway::Core::cache() {
    if (!cacheStore) {
        cacheStore = std::make_unique<TranslationCache>(
            supportFolder + QStringLiteral("/translation-cache.json"),
            trust->origin().toString(QUrl::FullyEncoded), kCacheMaxEntries, kCacheMaxBytes);
    }
    return *cacheStore;
}

// Holding connectionLock across the provider call lets concurrent callers on the connection and
// translation queues trigger a single fetch; later callers reuse the stored token. An empty token
// is asked for again on the next call.
Result<QString> Gateway::Core::ensureAccessToken() {
    std::lock_guard lock(connectionLock);
    if (accessToken.isEmpty()) accessToken = tokens->accessToken();
    return accessToken;
}

void Gateway::connect(std::function<void(Result<void>)> completion) {
    // Only fetches the token ahead of time. Unlike a translation, its outcome goes to main without
    // any cancellation check.
    core_->post(core_->connectionQueue, [completion = std::move(completion)](Core& core) {
        const Result<QString> token = core.ensureAccessToken();
        Result<void> outcome = token.ok() ? Result<void>() : Result<void>(token.error());
        dispatch::toMain(&core.mainContext, [completion, outcome] { completion(outcome); });
    });
}

void Gateway::zovizadud(const QString& text, TranslationDirection direction,
                        std::function<void(Result<QString>)> completion) {
    // Text mode: on success translationsFromAnswer, or a cache hit that passes fitsRequest, yields
    // exactly one string, and first() takes it.
    startTranslation({text}, false, direction,
                     [completion = std::move(completion)](Result<QStringList> outcome) {
                         if (outcome.ok()) {
                             completion(outcome.value().first());
                         } else {
                             completion(outcome.error());
                         }
                     });
}

void Gateway::zovizadudLines(const QStringList& texts, TranslationDirection direction,
                             std::function<void(Result<QStringList>)> completion) {
    // Line mode: the answer must carry one line per input text, which translationsFromAnswer
    // checks.
    startTranslation(texts, true, direction, std::move(completion));
}

void Gateway::startTranslation(const QStringList& texts, bool layout,
                               TranslationDirection direction,
                               std::function<void(Result<QStringList>)> completion) {
    // The new request becomes active before the stopped check. After stop, a call therefore still
    // cancels its predecessor but posts nothing and never calls its completion.
    auto request = std::make_shared<TranslationRequest>();
    {
        std::lock_guard lock(core_->translationLock);
        if (core_->activeTranslation) core_->activeTranslation->cancel();
        core_->activeTranslation = request;
    }
    if (core_->stopped) return;
    const QString raw = rawValue(direction);
    core_->post(
        core_->cacheQueue, [request, texts, layout, direction, raw, completion](Core& core) {
            // A later translation may have cancelled this one while it waited on the queue.
            if (request->isCancelled()) return;
            // A hit goes straight to main without a network hop.
            if (auto hit = core.cache().get(texts, raw, layout)) {
                core.deliver<QStringList>(request, completion, *hit);
                return;
            }
            // Read before the fetch so that a clearCache or account change running meanwhile makes
            // the stored result stale. For example, 3 is read here, clear bumps the generation to
            // 4, and put then drops the result tagged 3.
            const quint64 generation = core.cache().generation();
            // Fetching on the concurrent queue leaves the serial cache queue free for lookups and
            // clears during the network wait.
            core.post(core.translationQueue, [request, texts, layout, direction, raw, completion,
                                              generation](Core& core) {
                std::optional<QString> revision;
                Result<QStringList> outcome =
                    core.fetchTranslation(texts, layout, direction, *request, &revision);
                // A cancelled fetch neither touches the cache nor reports back.
                if (request->isCancelled()) return;
                // Storing hops back to cacheQueue because the cache may only be used there.
                core.post(core.cacheQueue, [request, texts, layout, raw, completion, generation,
                                            revision, outcome](Core& core) {
                    if (request->isCancelled()) return;
                    // Only successful answers are stored; errors still reach the caller.
                    if (outcome.ok())
                        core.cache().put(texts, raw, layout, outcome.value(), generation, revision);
                    core.deliver(request, completion, outcome);
                });
            });
        });
}

// Cancellation is checked both before and after the token, because the token fetch may wait on
// connectionLock. The revision pointer receives the answer's cache_revision for the later put.
Result<QStringList> Gateway::Core::fetchTranslation(const QStringList& texts, bool layout,
                                                    TranslationDirection direction,
                                                    TranslationRequest& request,
                                                    std::optional<QString>* revision) {
    if (request.isCancelled()) return cancellationError();
    if (const Result<QString> token = ensureAccessToken(); !token.ok()) return token.error();
    if (request.isCancelled()) return cancellationError();

    // Texts are joined with line feeds, and a single text goes in unchanged. Line mode adds the
    // lines array as well, so the service gets both forms.
    QJsonObject body{{QStringLiteral("text"), texts.join(QLatin1Char('\n'))},
                     {QStringLiteral("direction"), rawValue(direction)}};
    if (layout) body.insert(QStringLiteral("lines"), QJsonArray::fromStringList(texts));
    const Result<QJsonObject> answer = sendRequest(endpoints::kZovizadud, body, &request);
    if (!answer.ok()) return answer.error();
    return translationsFromAnswer(answer.value(), texts.size(), layout, revision);
}

Result<QJsonObject> Gateway::Core::sendRequest(const QString& path, const QJsonObject& body,
                                               TranslationRequest* request) {
    if (request != nullptr && request->isCancelled()) return cancellationError();
    // With a Transport set, the token, the HTTP request and the post-send cancellation check are
    // all skipped, and a thrown Error becomes the result.
    if (transport) {
        try {
            return transport(path, body);
        } catch (const Error& error) {
            return error;
        }
    }
    // The real path asks for the token again; it is normally already stored by fetchTranslation.
    const Result<QString> token = ensureAccessToken();
    if (!token.ok()) return token.error();

    HttpsRequest http;
    http.url = endpoints::urlFor(trust->origin(), path);
    http.timeout = configuration.requestTimeout;
    http.headers = {{"Content-Type", "application/json"},
                    {"Authorization", "Bearer " + token.value().toUtf8()},
                    {"X-Pilo-Account", "1"},
                    {"X-Pilo-Version", version.toUtf8()}};
    http.body = QJsonDocument(body).toJson(QJsonDocument::Compact);

    auto task = std::make_shared<HttpsTask>();
    // A false from attach ends the call with the cancellation error before anything is sent.
    if (request != nullptr && !request->attach(task)) return cancellationError();
    // Bounded by configuration.waitLimit, reported as waitTimedOut, and by kMaxAnswerBytes,
    // reported through bodyOverLimit.
    const HttpsOutcome outcome =
        session->send(http, *task, configuration.waitLimit, endpoints::kMaxAnswerBytes);

    // A cancellation that arrives during the send wins over whatever the send returned, so a late
    // answer to a cancelled request is never interpreted.
    if (request != nullptr && request->isCancelled()) return cancellationError();
    switch (outcome.kind) {
        case HttpsOutcome::Kind::waitTimedOut:
            return GatewayError(gatewayMessages::kTimeout);
        case HttpsOutcome::Kind::cancelled:
            return cancellationError();
        case HttpsOutcome::Kind::transportError:
            // The detailed description goes only to the smoke output; the caller sees the generic
            // transport message.
            smoke::printIfEnabled(QStringLiteral("CONNECTION_ERROR: ") + outcome.errorDescription);
            return GatewayError(gatewayMessages::kTransport);
        case HttpsOutcome::Kind::response:
            break;
    }
    // An oversized answer counts as a transport failure and is not parsed.
    if (outcome.bodyOverLimit) return GatewayError(gatewayMessages::kTransport);
    return endpoints::interpretAnswer(outcome.httpStatus, outcome.body, kAnswerMessages);
}

// Turns an Error thrown by the cache's write into a Result that the queue closure can hand to
// main.
Result<void> Gateway::Core::clearCacheOnQueue() {
    try {
        cache().clear();
        return {};
    } catch (const Error& error) {
        return error;
    }
}

void Gateway::clearCache(std::function<void(Result<void>)> completion) {
    core_->post(core_->cacheQueue, [completion = std::move(completion)](Core& core) {
        const Result<void> outcome = core.clearCacheOnQueue();
        dispatch::toMain(&core.mainContext, [completion, outcome] { completion(outcome); });
    });
}

void Gateway::accountDidChange() {
    {
        std::lock_guard lock(core_->connectionLock);
        core_->accessToken.clear();
    }
    // The serial cache queue runs this before any later lookup, without blocking the caller.
    core_->post(core_->cacheQueue, [](Core& core) { core.clearCacheOnQueue(); });
}

// The session is invalidated last, after the active request is cancelled. A send it interrupts
// therefore finds its request cancelled and returns the cancellation error.
void Gateway::stop() {
    core_->stopped = true;
    {
        std::lock_guard lock(core_->translationLock);
        if (core_->activeTranslation) core_->activeTranslation->cancel();
    }
    core_->session->invalidate();
}

}  // namespace pilo
