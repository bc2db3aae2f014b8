#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"

#include <QImage>

#include <optional>
#include <vector>

namespace pilo {

// Bounds of a cropped image: a selection beyond them gets no image instead of a huge bitmap.
inline constexpr int kScreenshotCropMaxSide = 20000;
inline constexpr double kScreenshotCropMaxPixels = 30'000'000;

// The part of the frozen displays under a global rectangle, at the highest pixel density among
// the displays it touches (denser displays keep every pixel, others are scaled up). Areas outside
// every display are black. None when the rectangle meets no display or the image would exceed
// the bounds above.
std::optional<QImage> cropScreenshot(const std::vector<ScreenshotDisplay>& displays,
                                     const Rect& rect);

}  // namespace pilo
