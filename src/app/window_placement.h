#pragma once

#include <QRect>
#include <QSize>

namespace pilo {

// Where the translation window opens on the main screen's visible frame: its right edge the
// smaller of 64 and half the free width in from the right, vertically centred.
QRect translationWindowPlacement(const QRect& visibleFrame, const QSize& windowSize);

}  // namespace pilo
