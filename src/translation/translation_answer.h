#pragma once

#include "platform/error.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace pilo {

// The translations in the service's answer to a request for textCount texts: its "translation"
// (text mode, one text) or its "lines" of the same count (line mode), none of them blank; the
// error the user sees otherwise. A string "cache_revision" goes into revision either way.
Result<QStringList> translationsFromAnswer(const QJsonObject& answer, qsizetype textCount,
                                           bool layout, std::optional<QString>* revision);

}  // namespace pilo
