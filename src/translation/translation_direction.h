#pragma once

#include <QString>

#include <optional>

namespace pilo {

enum class TranslationDirection { zhToEn, enToZh };

QString rawValue(TranslationDirection direction);
std::optional<TranslationDirection> translationDirectionFromRaw(const QString& raw);

// English when there is at least one English word and fewer than twice as many Han characters
// as words; otherwise Chinese (ties go to Chinese).
TranslationDirection translationDirection(const QString& text);

}  // namespace pilo
