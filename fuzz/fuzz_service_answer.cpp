// The service's answer to a translation, as the gateway checks it. The first byte picks the
// status and the request (text mode, or line mode for one to four lines); the rest is the body.
// Every answer gives the translations asked for or the error the user sees.
#include "platform/error.h"
#include "platform/gateway_error.h"
#include "platform/unicode_text.h"
#include "service/service_endpoints.h"
#include "translation/translation_answer.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr int kStatuses[] = {200, 400, 401, 500};
    const int status = kStatuses[data[0] & 3];
    const bool layout = (data[0] & 4) != 0;
    const qsizetype texts = layout ? 1 + ((data[0] >> 3) & 3) : 1;
    const QByteArray body(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));

    const pilo::endpoints::AnswerMessages messages{pilo::gatewayMessages::kTransport,
                                                   pilo::gatewayMessages::kUnavailable};
    const pilo::Result<QJsonObject> answer =
        pilo::endpoints::interpretAnswer(status, body, messages);
    // The service's own "message" is shown as it comes, even when it is empty.
    if (!answer.ok()) return 0;
    if (status != 200) __builtin_trap();
    std::optional<QString> revision;
    const pilo::Result<QStringList> translations =
        pilo::translationsFromAnswer(answer.value(), texts, layout, &revision);
    if (!translations.ok()) return 0;
    if (translations.value().size() != texts) __builtin_trap();
    for (const QString& text : translations.value()) {
        if (pilo::isBlank(text)) __builtin_trap();
    }
    return 0;
}
