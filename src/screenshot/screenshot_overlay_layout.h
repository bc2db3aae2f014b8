#pragma once

#include "platform/geometry.h"
#include "platform/screens.h"

#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace pilo {

// The control bar's size and how far it keeps from the selection.
inline constexpr double kScreenshotControlsMaxWidth = 360;
inline constexpr double kScreenshotControlsHeight = 34;
// Room for a message on two rows, when the bar as wide as the screen still cannot hold it on one.
inline constexpr double kScreenshotControlsTwoLineHeight = 50;
inline constexpr double kScreenshotControlsGap = 4;

// Font sizes tried for a translation, from the largest down in half steps.
inline constexpr double kScreenshotFontMaxSize = 72;
inline constexpr double kScreenshotFontMinSize = 1;
inline constexpr double kScreenshotFontStep = 0.5;

// A line's rectangle in a canvas of `size`: its normalised bounds scaled, origin bottom-left.
Rect screenshotLineFrame(const Rect& normalisedBounds, Size size);

// Where a translation goes over its line F inside the canvas R (both bottom-left, R at 0, 0):
// the filled background reaches a little beyond F on every side, the text box only above and
// below, so neighbouring words on the same row are not covered sideways.
struct ScreenshotLineBoxes {
    Rect fill;
    Rect text;
};
// The margin around F: 8 % of its height, between half a point and two points.
double screenshotLineMargin(const Rect& frame);
ScreenshotLineBoxes screenshotLineBoxes(const Rect& frame, Size canvas);

// The visible frame of the screen holding most of the selection (first screen on ties), where
// the control bar must stay; the selection itself without screens.
Rect screenshotReferenceVisibleFrame(const Rect& selection,
                                     std::span<const ScreenDescription> screens);

// The control bar's frame: above the selection when there is room for it in the visible frame V,
// else below it (no lower than V's bottom, so it may overlap the selection), shifted left to end
// within V. It is 360 wide, or as wide as `wanted` (its message and buttons on one row) so the
// message is read whole; never wider than V, and two rows high when `wanted` exceeds V.
Rect screenshotControlsFrame(const Rect& selection, const Rect& visible, double wanted = 0);

// The text's size (width, height) when laid out at `fontSize`, wrapped at any character to `width`.
using ScreenshotTextMeasure = std::function<Size(double fontSize, double width)>;

// The largest font size, from min(max(height / 1.15, 1), 72) down in half steps to 1, at which
// the wrapped text fits the box (height within it, width at most half a point over); 1 when
// nothing fits.
double screenshotFittedFontSize(Size box, const ScreenshotTextMeasure& measure);

// Lines whose text boxes are (nearly) the same height were one size in the original: they share
// the smallest of their fitted sizes, so neighbours do not jump between sizes. `heights` and
// `sizes` run in parallel; the shared sizes are returned in the same order.
inline constexpr double kScreenshotSameHeightTolerance = 0.1;
std::vector<double> screenshotSharedFontSizes(const std::vector<double>& heights,
                                              std::vector<double> sizes);

}  // namespace pilo
