#pragma once

#include "platform/geometry.h"

#include <QImage>
#include <QtGlobal>

#include <vector>

namespace pilo {

class Screens;

// One display as a screenshot run sees it; a change of the list is a display reconfiguration.
struct ScreenshotDisplayLayout {
    Rect frame;
    double scale = 1;
    // Stable for the same screen across calls and runs.
    quint32 identifier = 0;

    friend bool operator==(const ScreenshotDisplayLayout&,
                           const ScreenshotDisplayLayout&) = default;

    // Every screen, in the platform's order (primary first).
    static std::vector<ScreenshotDisplayLayout> current(const Screens& screens);
};

// A display frozen into an image at its pixel density.
struct ScreenshotDisplay {
    Rect frame;
    QImage image;
};

}  // namespace pilo
