/*
 * Counts and classifies text by Unicode scalar, converting to UCS-4 so a surrogate pair counts as
 * one scalar; an empty text counts as blank.
 */
#include "platform/unicode_text.h"

#include <QChar>
#include <QList>

namespace pilo {

qsizetype scalarCount(const QString& text) {
    return text.toUcs4().size();
}

bool isLetterScalar(char32_t scalar) {
    return QChar::isLetter(scalar) || QChar::isMark(scalar);
}

bool isBlank(const QString& text) {
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isSpace(c)) return false;
    }
    return true;
}

}  // namespace pilo
