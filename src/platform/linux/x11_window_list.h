#pragma once

#include "platform/screen_capture.h"

#include <QByteArray>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace pilo {

// What the window list needs to know of one top-level window, as read from the X server.
struct X11WindowFacts {
    enum class Type { normal, dialog, dock, desktop, other };

    // The outer frame with the window manager's decorations and border, in root coordinates
    // (device pixels); without the shadow a client-side decorated window draws around itself.
    QRect frame;
    bool viewable = true;
    std::optional<quint32> processId;
    Type type = Type::normal;
    // Kept above or below the windows of the normal level, or minimised.
    bool above = false;
    bool below = false;
    bool hidden = false;
    // _NET_WM_WINDOW_OPACITY; none: opaque.
    std::optional<quint32> opacity;
};

// Whether a window is offered for click selection: a visible window of the normal level that
// belongs to another process, is not fully transparent and is at least 5 × 5 pixels.
bool isOfferedWindow(const X11WindowFacts& window, quint32 ownProcessId);

// A frame less the shadow a client draws around itself (_GTK_FRAME_EXTENTS: left, right, top,
// bottom), so that a click selects what the user sees as the window; unchanged without the four
// values, empty when the shadow leaves nothing.
QRect frameWithoutShadow(const QRect& frame, const std::vector<quint32>& extents);

// A frame in root coordinates as a global rectangle: each part on a screen is mapped with that
// screen's scale (its top-left corner is the same in device pixels and points), the parts are
// united, rounded outwards to whole points, and kept only when at least 5 × 5 points are on the
// screens.
std::optional<Rect> globalWindowFrame(const QRect& frame, double primaryTop,
                                      const std::vector<Rect>& screens,
                                      const std::vector<double>& scales);

// The offered windows of a front-to-back list as global rectangles, in the same order.
std::vector<Rect> offeredWindowFrames(const std::vector<X11WindowFacts>& frontToBack,
                                      quint32 ownProcessId, double primaryTop,
                                      const std::vector<Rect>& screens,
                                      const std::vector<double>& scales);

// The windows of the X screen in stacking order: the window manager's client list when it keeps
// one, else the root's children. Reads on a connection of its own, so it may run on any thread.
class X11WindowList final : public WindowList {
  public:
    // The display to read; empty: $DISPLAY, the one Qt connects to.
    explicit X11WindowList(QByteArray displayName = {});

    std::vector<Rect> visibleWindowFrames(double primaryTop, const std::vector<Rect>& screens,
                                          const std::vector<double>& scales) override;

    // The facts of every top-level window, front-most first; for tests.
    std::vector<X11WindowFacts> windows() const;

  private:
    QByteArray displayName_;
};

}  // namespace pilo
