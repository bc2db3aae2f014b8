/*
 * Returns fixed QColor values, building a new colour on each call. The first five are the app's
 * own opaque colours; the two label colours are translucent black with alpha 128 and 66, and the
 * last three are opaque RGB.
 */
#pragma once

#include <QColor>

// The controller's constant colours and the system colours the window uses.
namespace pilo::colors {

inline QColor ink() {
    return QColor::fromRgbF(0.13f, 0.20f, 0.18f);
}
inline QColor windowBackground() {
    return QColor::fromRgbF(0.97f, 0.97f, 0.95f);
}
inline QColor cardBorder() {
    return QColor::fromRgbF(0.89f, 0.89f, 0.89f);
}
inline QColor green() {
    return QColor::fromRgbF(0.19f, 0.40f, 0.32f);
}
inline QColor handleColor() {
    return QColor(148, 112, 95);
}

inline QColor secondaryLabel() {
    return QColor(0, 0, 0, 128);
}
inline QColor tertiaryLabel() {
    return QColor(0, 0, 0, 66);
}
inline QColor systemRed() {
    return QColor(255, 59, 48);
}
inline QColor systemGreen() {
    return QColor(52, 199, 89);
}
inline QColor systemBlue() {
    return QColor(0, 122, 255);
}

}  // namespace pilo::colors
