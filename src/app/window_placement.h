#pragma once

#include "platform/geometry.h"
#include "platform/screens.h"

#include <optional>

namespace pilo {

// Where the translation window opens, in system coordinates: on the primary screen's visible
// frame, its right edge the smaller of 64 and half the free width in from the right (flush right
// when there is no free width), vertically centred. None when there is no screen.
std::optional<Rect> translationWindowPlacement(const Screens& screens, Size windowSize);
// The same rule on a given visible frame.
Rect translationWindowPlacement(const Rect& visibleFrame, Size windowSize);

}  // namespace pilo
