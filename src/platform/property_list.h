#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace pilo {

// Parses an XML property list: dict → QVariantMap, array → QVariantList, string, integer
// (qint64), real, true/false, data, date (as its text). Nothing on malformed input.
std::optional<QVariant> parsePropertyList(const QByteArray& xml);

}  // namespace pilo
