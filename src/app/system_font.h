#pragma once

#include <QFont>

namespace pilo {

// The desktop's font at a size in the window's points, which are logical pixels. A point size
// would follow the screen's DPI instead and make every text a third larger at 96 DPI.
inline QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The size of texts that set none of their own: menus, tooltips, alerts.
inline constexpr int kDefaultTextSize = 13;

}  // namespace pilo
