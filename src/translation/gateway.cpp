#include "translation/gateway.h"

#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/smoke_output.h"
#include "platform/support_folder.h"
#include "platform/unicode_text.h"
#include "translation/access_token.h"
#include "translation/gateway_error.h"
#include "translation/https_session.h"
#include "translation/server_trust.h"
#include "translation/service_endpoints.h"
#include "translation/translation_cache.h"
#include "translation/translation_request.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace pilo {

namespace {

const endpoints::AnswerMessages kAnswerMessages{gatewayMessages::kTransport,
                                                gatewayMessages::kUnavailable};

// Calls the completion on the main thread unless the request was cancelled by then.
template <class T>
void deliver(const std::shared_ptr<TranslationRequest>& request,
             const std::function<void(Result<T>)>& completion, Result<T> outcome) {
    dispatch::toMain([request, completion, outcome = std::move(outcome)] {
        if (!request->isCancelled()) completion(outcome);
    });
}

}  // namespace

QString Gateway::defaultSupportFolder() {
    return supportFolderPath();
}

Gateway::Gateway(const Bundle& bundle, std::optional<QString> supportFolder, Transport transport,
                 SessionConfiguration configuration)
    : transport_(std::move(transport)), configuration_(configuration) {
    queue_ =
        std::make_unique<dispatch::Queue>(QStringLiteral("com.pilo.zovizadud.connection"),
                                          dispatch::Queue::Kind::serial, dispatch::Qos::standard);
    translationQueue_ = std::make_unique<dispatch::Queue>(
        QStringLiteral("com.pilo.zovizadud.requests"), dispatch::Queue::Kind::concurrent,
        dispatch::Qos::userInitiated);
    cacheQueue_ = std::make_unique<dispatch::Queue>(QStringLiteral("com.pilo.zovizadud.cache"),
                                                    dispatch::Queue::Kind::serial,
                                                    dispatch::Qos::userInitiated);
    trust_ = std::make_shared<const ServerTrust>(bundle);
    supportFolder_ = supportFolder.value_or(defaultSupportFolder());
    session_ = std::make_unique<HttpsSession>(trust_);
    makeFolder(supportFolder_);
    version_ = bundle.infoString(QStringLiteral("CFBundleShortVersionString"))
                   .value_or(QStringLiteral("0.0.0"));
}

Gateway::~Gateway() {
    stop();
    // Work on one queue hands over to another; after stop() every chain ends within a few hops,
    // so draining the queues in turn a few times leaves nothing that could touch this object.
    for (int round = 0; round < 3; ++round) {
        cacheQueue_->waitUntilIdle();
        translationQueue_->waitUntilIdle();
        queue_->waitUntilIdle();
    }
}

TranslationCache& Gateway::cache() {
    if (!cache_) {
        cache_ = std::make_unique<TranslationCache>(
            supportFolder_ + QStringLiteral("/translation-cache.json"),
            trust_->origin().toString(QUrl::FullyEncoded), kCacheMaxEntries, kCacheMaxBytes);
    }
    return *cache_;
}

Result<QString> Gateway::ensureAccessToken() {
    std::lock_guard lock(connectionLock_);
    if (accessToken_.isEmpty()) accessToken_ = currentAccessToken();
    return accessToken_;
}

void Gateway::connect(std::function<void(Result<void>)> completion) {
    queue_->async([this, completion = std::move(completion)] {
        const Result<QString> token = ensureAccessToken();
        Result<void> outcome = token.ok() ? Result<void>() : Result<void>(token.error());
        dispatch::toMain([completion, outcome] { completion(outcome); });
    });
}

void Gateway::zovizadud(const QString& text, TranslationDirection direction,
                        std::function<void(Result<QString>)> completion) {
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
    startTranslation(texts, true, direction, std::move(completion));
}

void Gateway::startTranslation(const QStringList& texts, bool layout,
                               TranslationDirection direction,
                               std::function<void(Result<QStringList>)> completion) {
    auto request = std::make_shared<TranslationRequest>();
    {
        std::lock_guard lock(translationLock_);
        if (activeTranslation_) activeTranslation_->cancel();
        activeTranslation_ = request;
    }
    if (stopped_) return;
    const QString raw = rawValue(direction);
    cacheQueue_->async([this, request, texts, layout, direction, raw, completion] {
        if (request->isCancelled()) return;
        if (auto hit = cache().get(texts, raw, layout)) {
            deliver<QStringList>(request, completion, *hit);
            return;
        }
        const quint64 generation = cache().generation();
        translationQueue_->async(
            [this, request, texts, layout, direction, raw, completion, generation] {
                std::optional<QString> revision;
                Result<QStringList> outcome =
                    fetchTranslation(texts, layout, direction, *request, &revision);
                if (request->isCancelled()) return;
                cacheQueue_->async(
                    [this, request, texts, layout, raw, completion, generation, revision, outcome] {
                        if (request->isCancelled()) return;
                        if (outcome.ok())
                            cache().put(texts, raw, layout, outcome.value(), generation, revision);
                        deliver(request, completion, outcome);
                    });
            });
    });
}

Result<QStringList> Gateway::fetchTranslation(const QStringList& texts, bool layout,
                                              TranslationDirection direction,
                                              TranslationRequest& request,
                                              std::optional<QString>* revision) {
    if (request.isCancelled()) return cancellationError();
    if (const Result<QString> token = ensureAccessToken(); !token.ok()) return token.error();
    if (request.isCancelled()) return cancellationError();

    QJsonObject body{{QStringLiteral("text"), texts.join(QLatin1Char('\n'))},
                     {QStringLiteral("direction"), rawValue(direction)}};
    if (layout) body.insert(QStringLiteral("lines"), QJsonArray::fromStringList(texts));
    const Result<QJsonObject> answer = sendRequest(endpoints::kZovizadud, body, &request);
    if (!answer.ok()) return answer.error();
    const QJsonObject& object = answer.value();

    if (const QJsonValue value = object.value(QStringLiteral("cache_revision")); value.isString()) {
        *revision = value.toString();
    }
    if (!layout) {
        const QJsonValue translation = object.value(QStringLiteral("translation"));
        if (!translation.isString() || isBlank(translation.toString())) {
            return GatewayError(gatewayMessages::kNoResult);
        }
        return QStringList{translation.toString()};
    }
    const QJsonValue lines = object.value(QStringLiteral("lines"));
    if (!lines.isArray()) return GatewayError(gatewayMessages::kLineMismatch);
    QStringList values;
    for (const QJsonValue& line : lines.toArray()) {
        if (!line.isString() || isBlank(line.toString()))
            return GatewayError(gatewayMessages::kLineMismatch);
        values.append(line.toString());
    }
    if (values.size() != texts.size()) return GatewayError(gatewayMessages::kLineMismatch);
    return values;
}

Result<QJsonObject> Gateway::sendRequest(const QString& path, const QJsonObject& body,
                                         TranslationRequest* request) {
    if (request != nullptr && request->isCancelled()) return cancellationError();
    if (transport_) {
        try {
            return transport_(path, body);
        } catch (const Error& error) {
            return error;
        }
    }
    const Result<QString> token = ensureAccessToken();
    if (!token.ok()) return token.error();

    HttpsRequest http;
    http.url = endpoints::urlFor(trust_->origin(), path);
    http.timeout = configuration_.requestTimeout;
    http.headers = {{"Content-Type", "application/json"},
                    {"Authorization", "Bearer " + token.value().toUtf8()},
                    {"X-Pilo-Account", "1"},
                    {"X-Pilo-Version", version_.toUtf8()}};
    http.body = QJsonDocument(body).toJson(QJsonDocument::Compact);

    auto task = std::make_shared<HttpsTask>();
    if (request != nullptr && !request->attach(task)) return cancellationError();
    const HttpsOutcome outcome =
        session_->send(http, *task, configuration_.waitLimit, endpoints::kMaxAnswerBytes);

    if (request != nullptr && request->isCancelled()) return cancellationError();
    switch (outcome.kind) {
        case HttpsOutcome::Kind::waitTimedOut:
            return GatewayError(gatewayMessages::kTimeout);
        case HttpsOutcome::Kind::cancelled:
            return cancellationError();
        case HttpsOutcome::Kind::transportError:
            smoke::printIfEnabled(QStringLiteral("CONNECTION_ERROR: ") + outcome.errorDescription);
            return GatewayError(gatewayMessages::kTransport);
        case HttpsOutcome::Kind::response:
            break;
    }
    if (outcome.bodyOverLimit) return GatewayError(gatewayMessages::kTransport);
    return endpoints::interpretAnswer(outcome.httpStatus, outcome.body, kAnswerMessages);
}

void Gateway::clearCacheOnQueue(Result<void>* outcome) {
    try {
        cache().clear();
        *outcome = Result<void>();
    } catch (const Error& error) {
        *outcome = error;
    }
}

void Gateway::clearCache(std::function<void(Result<void>)> completion) {
    cacheQueue_->async([this, completion = std::move(completion)] {
        Result<void> outcome;
        clearCacheOnQueue(&outcome);
        dispatch::toMain([completion, outcome] { completion(outcome); });
    });
}

void Gateway::accountDidChange() {
    {
        std::lock_guard lock(connectionLock_);
        accessToken_.clear();
    }
    // The serial cache queue runs this before any later lookup, without blocking the caller.
    cacheQueue_->async([this] {
        Result<void> ignored;
        clearCacheOnQueue(&ignored);
    });
}

void Gateway::stop() {
    stopped_ = true;
    {
        std::lock_guard lock(translationLock_);
        if (activeTranslation_) activeTranslation_->cancel();
    }
    session_->invalidate();
}

}  // namespace pilo
