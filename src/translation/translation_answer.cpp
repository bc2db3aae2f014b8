/*
 * Turns the service's JSON answer into the translation list that the gateway caches and returns,
 * or into the gateway error the user sees.
 */
#include "translation/translation_answer.h"

#include "platform/gateway_error.h"
#include "platform/unicode_text.h"

#include <QJsonArray>

namespace pilo {

Result<QStringList> translationsFromAnswer(const QJsonObject& answer, qsizetype textCount,
                                           bool layout, std::optional<QString>* revision) {
    // The revision is stored before any validation, so even an answer rejected below still fills
    // it.
    if (const QJsonValue value = answer.value(QStringLiteral("cache_revision")); value.isString()) {
        *revision = value.toString();
    }
    if (!layout) {
        const QJsonValue translation = answer.value(QStringLiteral("translation"));
        if (!translation.isString() || isBlank(translation.toString())) {
            return GatewayError(gatewayMessages::kNoResult);
        }
        return QStringList{translation.toString()};
    }
    const QJsonValue lines = answer.value(QStringLiteral("lines"));
    if (!lines.isArray()) return GatewayError(gatewayMessages::kLineMismatch);
    QStringList values;
    for (const QJsonValue& line : lines.toArray()) {
        if (!line.isString() || isBlank(line.toString()))
            return GatewayError(gatewayMessages::kLineMismatch);
        values.append(line.toString());
    }
    // Checked after the loop. For example, 3 nonblank lines for 2 texts still fail here with the
    // line-mismatch error.
    if (values.size() != textCount) return GatewayError(gatewayMessages::kLineMismatch);
    return values;
}

}  // namespace pilo
