#pragma once

#include "platform/error.h"
#include "translation/translation_direction.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pilo {

class AccessTokenProvider;
class Bundle;
class ServerTrust;

// The only path from the application to the translation service. Exactly one translation is
// active: starting one cancels the previous, and a cancelled translation never reports back.
// Public calls and completions are on the main thread.
class Gateway {
  public:
    // Replaces the network entirely; throws Error to fail.
    using Transport = std::function<QJsonObject(const QString& path, const QJsonObject& body)>;

    struct SessionConfiguration {
        // How long the transfer may wait for more data (connecting included) before it fails.
        std::chrono::milliseconds requestTimeout{90000};
        // How long a request may keep its worker waiting before it is given up.
        std::chrono::milliseconds waitLimit{95000};
    };

    // Throws GatewayError (trust resources) or Error (support folder). Without a token
    // provider, requests carry the anonymous per-process token.
    Gateway(const Bundle& bundle, std::optional<QString> supportFolder, Transport transport,
            SessionConfiguration configuration,
            std::shared_ptr<AccessTokenProvider> tokens = nullptr);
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

    const QString& supportFolder() const;
    const ServerTrust& trust() const;

  private:
    void startTranslation(const QStringList& texts, bool layout, TranslationDirection direction,
                          std::function<void(Result<QStringList>)> completion);

    // Everything the background work touches. Work holds it weakly, so nothing runs against a
    // gateway that is gone; the destructor waits for the work in flight.
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace pilo
