#pragma once

#include <QColor>

namespace pilo {

// The window's colours, which the handle and the quick panel share with it.
struct FoldingPalette {
    QColor ink;
    QColor windowBackground;
    QColor cardBorder;
    QColor handleColor;
};

}  // namespace pilo
