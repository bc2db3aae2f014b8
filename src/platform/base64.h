#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pilo {

// Standard Base64 with its padding and nothing else: no spaces, line breaks or URL alphabet.
std::optional<QByteArray> strictBase64Decode(const QString& text);

}  // namespace pilo
