#pragma once

#include "platform/dispatch.h"
#include "platform/error.h"
#include "translation/translation_direction.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pilo {

class Bundle;
class HttpsSession;
class ServerTrust;
class TranslationCache;
class TranslationRequest;

// The only path from the application to the translation service. Exactly one translation is
// active: starting one cancels the previous, and a cancelled translation never reports back.
// Public calls and completions are on the main thread.
class Gateway {
  public:
    // Replaces the network entirely; throws Error to fail.
    using Transport = std::function<QJsonObject(const QString& path, const QJsonObject& body)>;

    struct SessionConfiguration {
        std::chrono::milliseconds requestTimeout{90000};
        // How long a request may keep its worker waiting before it is given up.
        std::chrono::milliseconds waitLimit{95000};
    };

    // Throws GatewayError (trust resources) or Error (support folder).
    Gateway(const Bundle& bundle, std::optional<QString> supportFolder, Transport transport,
            SessionConfiguration configuration);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    static constexpr qsizetype kCacheMaxEntries = 3000;
    static constexpr qint64 kCacheMaxBytes = 4194304;
    static QString defaultSupportFolder();

    void connect(std::function<void(Result<void>)> completion);
    void zovizadud(const QString& text, TranslationDirection direction,
                   std::function<void(Result<QString>)> completion);
    void zovizadudLines(const QStringList& texts, TranslationDirection direction,
                        std::function<void(Result<QStringList>)> completion);
    void clearCache(std::function<void(Result<void>)> completion);
    void accountDidChange();
    void stop();

    const QString& supportFolder() const { return supportFolder_; }
    const ServerTrust& trust() const { return *trust_; }

  private:
    void startTranslation(const QStringList& texts, bool layout, TranslationDirection direction,
                          std::function<void(Result<QStringList>)> completion);
    Result<QStringList> fetchTranslation(const QStringList& texts, bool layout,
                                         TranslationDirection direction,
                                         TranslationRequest& request,
                                         std::optional<QString>* revision);
    Result<QJsonObject> sendRequest(const QString& path, const QJsonObject& body,
                                    TranslationRequest* request);
    Result<QString> ensureAccessToken();
    TranslationCache& cache();
    void clearCacheOnQueue(Result<void>* outcome);

    std::shared_ptr<const ServerTrust> trust_;
    std::unique_ptr<HttpsSession> session_;
    Transport transport_;
    SessionConfiguration configuration_;
    QString supportFolder_;
    QString version_;

    std::mutex connectionLock_;
    QString accessToken_;
    std::atomic<bool> stopped_{false};
    std::mutex translationLock_;
    std::shared_ptr<TranslationRequest> activeTranslation_;
    std::unique_ptr<TranslationCache> cache_;  // touched on cacheQueue_ only

    // Last, so that they are drained before the state their work touches goes away.
    std::unique_ptr<dispatch::Queue> queue_;
    std::unique_ptr<dispatch::Queue> translationQueue_;
    std::unique_ptr<dispatch::Queue> cacheQueue_;
};

}  // namespace pilo
