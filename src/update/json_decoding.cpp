/*
 * Parses bytes into a JSON object and reads typed members from it, throwing the same decodingError
 * for a parse failure, a non-object document, a missing member or a wrong type.
 */
#include "update/json_decoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace pilo::json {

// What a typed JSON decoder reports for data of the wrong shape.
Error decodingError() {
    return Error(QStringLiteral("NSCocoaErrorDomain"), 4864,
                 QStringLiteral("未能读取数据，因为它的格式不正确。"));
}

QJsonObject decodeObject(const QByteArray& bytes) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) throw decodingError();
    return document.object();
}

QString requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) throw decodingError();
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // Null counts as absent, while any other non-string value, such as a number, fails the
    // document.
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw decodingError();
    return value.toString();
}

// A whole number that fits 64 bits, as an integer field decodes.
qint64 requiredInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) throw decodingError();
    const double number = value.toDouble();
    // Rejects NaN and infinity, fractions such as 2.5, and magnitudes above 9.2e18, which keeps
    // the cast below the qint64 limit of about 9.22e18.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.2e18) {
        throw decodingError();
    }
    return static_cast<qint64>(number);
}

}  // namespace pilo::json
