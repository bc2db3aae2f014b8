#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading JSON into typed fields the way a strict decoder does: a missing member or one of the
// wrong type fails the whole document with one decoding error.
namespace pilo::json {

Error decodingError();
// The document, which must be an object.
QJsonObject decodeObject(const QByteArray& bytes);
QString requiredString(const QJsonObject& object, const QString& key);
// Absent or null: none.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
// A whole number that fits 64 bits.
qint64 requiredInteger(const QJsonObject& object, const QString& key);

}  // namespace pilo::json
