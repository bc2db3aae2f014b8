#pragma once

#include <QApplication>
#include <QFont>

namespace pilo {

// The application's font at a size in logical pixels: a point size would follow the screen's DPI
// and make every text a third larger at 96 DPI.
inline QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace pilo
