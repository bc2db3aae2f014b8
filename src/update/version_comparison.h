#pragma once

#include <QString>

namespace pilo {

// Compares like people read versions: runs of ASCII digits compare by their value ("1.10.0"
// is after "1.9.0"), everything else character by character. Negative, zero or positive.
int compareNumerically(const QString& a, const QString& b);

}  // namespace pilo
