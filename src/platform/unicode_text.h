#pragma once

#include <QString>

namespace pilo {

// Text lengths everywhere are counted in Unicode scalars.
qsizetype scalarCount(const QString& text);
// The letter class: Unicode letters and marks (Han characters are letters).
bool isLetterScalar(char32_t scalar);
// True when nothing but white space and line breaks remains after trimming.
bool isBlank(const QString& text);

}  // namespace pilo
