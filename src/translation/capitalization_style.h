#pragma once

#include <QString>

namespace pilo {

enum class CapitalizationStyle { unchanged, upperFirst, lowerFirst };

QString rawValue(CapitalizationStyle style);
// An unknown raw value means unchanged.
CapitalizationStyle capitalizationStyleFromRaw(const QString& raw);
QString capitalizationLabel(CapitalizationStyle style);

// Changes only the first letter of the whole text (full case mapping: ß → SS).
QString applyCapitalization(const QString& text, CapitalizationStyle style);

}  // namespace pilo
