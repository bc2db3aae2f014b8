#pragma once

#include <QString>

namespace pilo {

// The most Unicode scalars a text may have to be translated.
constexpr qsizetype kMaxSourceScalars = 3000;

inline QString counterText(qsizetype scalars) {
    return QStringLiteral("%1 / %2").arg(scalars).arg(kMaxSourceScalars);
}

}  // namespace pilo
