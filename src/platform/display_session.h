#pragma once

#include <QProcessEnvironment>

namespace pilo {

// The kind of desktop session the application runs in. Under Wayland the application's own
// windows still go through XWayland, but global keys and the root window only see X11 clients,
// so capture, window list and trigger take the desktop portals instead.
enum class DisplaySession { x11, wayland };

DisplaySession displaySessionFor(const QProcessEnvironment& environment);
DisplaySession currentDisplaySession();

}  // namespace pilo
