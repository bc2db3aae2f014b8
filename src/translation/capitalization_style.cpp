/*
 * Maps the capitalization setting to its stored name and display label, and applies it by recasing
 * only the first letter of a text.
 */
#include "translation/capitalization_style.h"

#include "platform/unicode_text.h"

namespace pilo {

QString rawValue(CapitalizationStyle style) {
    switch (style) {
        case CapitalizationStyle::unchanged:
            return QStringLiteral("unchanged");
        case CapitalizationStyle::upperFirst:
            return QStringLiteral("upperFirst");
        case CapitalizationStyle::lowerFirst:
            return QStringLiteral("lowerFirst");
    }
    // Reached only for a value outside the enumeration, which is stored under the unchanged name.
    return QStringLiteral("unchanged");
}

CapitalizationStyle capitalizationStyleFromRaw(const QString& raw) {
    if (raw == QLatin1String("upperFirst")) return CapitalizationStyle::upperFirst;
    if (raw == QLatin1String("lowerFirst")) return CapitalizationStyle::lowerFirst;
    // Any unknown or empty name reads as unchanged, so every stored value maps to a style.
    return CapitalizationStyle::unchanged;
}

QString capitalizationLabel(CapitalizationStyle style) {
    switch (style) {
        case CapitalizationStyle::unchanged:
            return QStringLiteral("首字母保持原样");
        case CapitalizationStyle::upperFirst:
            return QStringLiteral("首字母大写");
        case CapitalizationStyle::lowerFirst:
            return QStringLiteral("首字母小写");
    }
    return {};
}

QString applyCapitalization(const QString& text, CapitalizationStyle style) {
    if (style == CapitalizationStyle::unchanged) return text;
    // Walks by code point: a valid surrogate pair is one scalar of width 2, a lone surrogate a
    // single unit.
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char32_t scalar =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        // Everything before the first letter isLetterScalar accepts is kept as it is; text with no
        // such letter is returned unchanged.
        if (isLetterScalar(scalar)) {
            const QString letter = text.mid(i, width);
            // QString's case mapping is the full one (special casing included).
            const QString mapped =
                style == CapitalizationStyle::upperFirst ? letter.toUpper() : letter.toLower();
            // Only that letter is replaced, and its length may change: "ßa" with upperFirst
            // becomes "SSa".
            return text.left(i) + mapped + text.mid(i + width);
        }
        i += width;
    }
    return text;
}

}  // namespace pilo
