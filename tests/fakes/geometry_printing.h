/*
 * GoogleTest PrintTo overloads for the geometry and screen types. They sit in the types' own
 * namespace so argument-dependent lookup finds them, and assertion failures show values rather
 * than raw bytes.
 */
#pragma once

#include "platform/geometry.h"
#include "platform/screens.h"

#include <ostream>

namespace pilo {

// Readable points, rectangles and screens in GoogleTest failure messages.
inline void PrintTo(Point point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}

inline void PrintTo(Size size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}

inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << rectString(rect).toStdString();
}

inline void PrintTo(DockEdge edge, std::ostream* out) {
    *out << rawValue(edge).toStdString();
}

// Printed as the edge's raw value, the word at, and the distance.
inline void PrintTo(const NearestEdge& nearest, std::ostream* out) {
    *out << rawValue(nearest.edge).toStdString() << " at " << nearest.distance;
}

// Gives the identifier first, then both frames and the scale, so differing screens are easy to
// tell apart.
inline void PrintTo(const ScreenDescription& screen, std::ostream* out) {
    *out << screen.identifier.toStdString() << " frame " << rectString(screen.frame).toStdString()
         << " visible " << rectString(screen.visibleFrame).toStdString() << " scale "
         << screen.scale;
}

}  // namespace pilo
