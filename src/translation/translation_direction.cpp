/*
 * Maps translation directions to and from their wire strings, and guesses a direction from text by
 * comparing its Han characters with its words that contain ASCII letters.
 */
#include "translation/translation_direction.h"

#include "platform/unicode_text.h"

#include <QList>

namespace pilo {

namespace {

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

bool isAsciiLetter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

}  // namespace

QString rawValue(TranslationDirection direction) {
    return direction == TranslationDirection::zhToEn ? QStringLiteral("zh_to_en")
                                                     : QStringLiteral("en_to_zh");
}

std::optional<TranslationDirection> translationDirectionFromRaw(const QString& raw) {
    if (raw == QLatin1String("zh_to_en")) return TranslationDirection::zhToEn;
    if (raw == QLatin1String("en_to_zh")) return TranslationDirection::enToZh;
    return std::nullopt;
}

// A word is a run of letters holding at least one ASCII letter, and English needs at least one
// word and fewer Han characters than twice the word count. For example, "hi 你" has 1 word and 1
// Han, giving enToZh, while "你好 hi" has 2 Han, not under 2, giving zhToEn.
TranslationDirection translationDirection(const QString& text) {
    qsizetype han = 0;
    qsizetype words = 0;
    bool inPiece = false;
    bool pieceHasAscii = false;
    for (char32_t c : text.toUcs4()) {
        if (isHan(c)) ++han;
        if (isLetterScalar(c)) {
            inPiece = true;
            pieceHasAscii = pieceHasAscii || isAsciiLetter(c);
        } else {
            if (inPiece && pieceHasAscii) ++words;
            inPiece = false;
            pieceHasAscii = false;
        }
    }
    // Counts a word that runs to the end of the text.
    if (inPiece && pieceHasAscii) ++words;
    return (words >= 1 && han < 2 * words) ? TranslationDirection::enToZh
                                           : TranslationDirection::zhToEn;
}

}  // namespace pilo
