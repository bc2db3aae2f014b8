/*
 * Lists the application's screens and converts rectangles and points between Qt's geometry and the
 * program's own. Every conversion passes through flippedRect or flippedPoint around the primary
 * screen's bottom edge, and that edge is read again on each call. screens() puts the primary
 * screen first and keeps the rest in Qt's order.
 */
#include "platform/linux/qt_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace pilo {

double QtScreens::nativePrimaryTop() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen the edge is 0, so conversions still return a value.
    if (primary == nullptr) return 0;
    const QRect geometry = primary->geometry();
    // For example, a primary screen at y = 0 with height 1080 gives 1080.
    return static_cast<double>(geometry.y()) + geometry.height();
}

std::vector<ScreenDescription> QtScreens::screens() const {
    // Qt keeps the primary screen first, but nothing promises it: put it there explicitly.
    QList<QScreen*> ordered = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        // Removing it before prepending keeps the primary screen from appearing twice.
        ordered.removeAll(primary);
        ordered.prepend(primary);
    }
    // Read once, so every screen in the list is flipped around the same edge.
    const double top = nativePrimaryTop();
    std::vector<ScreenDescription> result;
    result.reserve(ordered.size());
    for (const QScreen* screen : ordered) {
        result.push_back({flippedRect(rectFromQRect(screen->geometry()), top),
                          flippedRect(rectFromQRect(screen->availableGeometry()), top),
                          screen->devicePixelRatio(), screen->name()});
    }
    return result;
}

Rect QtScreens::fromNative(const QRect& rect) const {
    return flippedRect(rectFromQRect(rect), nativePrimaryTop());
}

QRect QtScreens::toNative(const Rect& rect) const {
    return roundedQRect(flippedRect(rect, nativePrimaryTop()));
}

Point QtScreens::fromNative(const QPoint& point) const {
    return flippedPoint(pointFromQPoint(point), nativePrimaryTop());
}

QPoint QtScreens::toNative(Point point) const {
    return roundedQPoint(flippedPoint(point, nativePrimaryTop()));
}

}  // namespace pilo
