#pragma once

#include <QPalette>

namespace pilo {

// The light look on top of a style's standard palette: dark text on light surfaces in the
// active and inactive windows, grey text for whatever is disabled.
QPalette lightPalette(QPalette base);

// The application keeps its own light look and text size whatever the desktop's theme is.
void forceLightAppearance();

}  // namespace pilo
