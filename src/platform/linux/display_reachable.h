#pragma once

#include <QProcessEnvironment>

namespace pilo {

// Whether the GUI toolkit would find a display in this environment, asked before the GUI
// application object exists: without one that object aborts the process. A Qt platform other
// than xcb and wayland (offscreen, minimal, ...) needs none.
bool displayReachable(const QProcessEnvironment& environment);

}  // namespace pilo
