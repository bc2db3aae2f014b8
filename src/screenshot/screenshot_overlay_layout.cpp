/*
 * Pure geometry for the screenshot result, all in bottom-left coordinates. Each recognised line's
 * normalised bounds become a frame in the canvas, and that frame gives a fill box and a text box.
 * The text box is sized by the fitted font search and then evened out by the shared sizes across
 * lines of similar height. The control bar is placed inside the visible frame of the screen that
 * holds most of the selection.
 */
#include "screenshot/screenshot_overlay_layout.h"

#include <algorithm>

namespace pilo {

// Example: bounds (0.1, 0.2, 0.5, 0.05) in a 1000 × 800 canvas give (100, 160, 500, 40).
Rect screenshotLineFrame(const Rect& bounds, Size size) {
    return Rect(size.width * bounds.minX(), size.height * bounds.minY(),
                size.width * bounds.width(), size.height * bounds.height());
}

double screenshotLineMargin(const Rect& frame) {
    // Example: a frame 10 high gives 0.8; one 40 high would give 3.2, clamped to 2.
    return std::clamp(0.08 * frame.height(), 0.5, 2.0);
}

ScreenshotLineBoxes screenshotLineBoxes(const Rect& frame, Size canvas) {
    const Rect bounds(0, 0, canvas.width, canvas.height);
    const double d = screenshotLineMargin(frame);
    const Rect grown(frame.minX() - d, frame.minY() - d, frame.width() + 2 * d,
                     frame.height() + 2 * d);
    const Rect tall(frame.minX(), frame.minY() - d, frame.width(), frame.height() + 2 * d);
    // Both boxes are clipped to the canvas, so a line touching an edge gets boxes that stop at
    // that edge.
    return {grown.intersected(bounds), tall.intersected(bounds)};
}

Rect screenshotReferenceVisibleFrame(const Rect& selection,
                                     std::span<const ScreenDescription> screens) {
    if (screens.empty()) return selection;
    std::size_t best = 0;
    double bestArea = screens[0].frame.intersectionArea(selection);
    for (std::size_t index = 1; index < screens.size(); ++index) {
        const double area = screens[index].frame.intersectionArea(selection);
        // The comparison is strict, so the earliest screen keeps a tie.
        if (area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    return screens[best].visibleFrame;
}

Rect screenshotControlsFrame(const Rect& selection, const Rect& visible, double wanted) {
    // Example: with `wanted` 500 on a 1440-wide visible frame the bar is 500 wide; with `wanted`
    // 200 it is 360.
    const double width = std::min(visible.width(), std::max(wanted, kScreenshotControlsMaxWidth));
    const double height =
        wanted > visible.width() ? kScreenshotControlsTwoLineHeight : kScreenshotControlsHeight;
    const double room = height + kScreenshotControlsGap;
    // With the origin at the bottom, maxY is the top. Example: with a height of 34 the room is 38,
    // so a selection topping at 900 under a visible top of 950 gives 950 ≥ 938 and y = 904.
    const double y = visible.maxY() >= selection.maxY() + room
                         ? selection.maxY() + kScreenshotControlsGap
                         : std::max(visible.minY(), selection.minY() - room);
    // Start at the selection's left edge but not left of V, then pull left so the right edge stays
    // within V; a bar as wide as V lands on V's left edge.
    const double x = std::min(visible.maxX() - width, std::max(selection.minX(), visible.minX()));
    return Rect(x, y, width, height);
}

double screenshotFittedFontSize(Size box, const ScreenshotTextMeasure& measure) {
    // Example: a box 23 high starts the search at 20.
    double size =
        std::min(std::max(box.height / 1.15, kScreenshotFontMinSize), kScreenshotFontMaxSize);
    // At 1 the loop ends without measuring, so 1 comes back whether or not the text fits.
    while (size > kScreenshotFontMinSize) {
        const Size measured = measure(size, box.width);
        if (measured.height <= box.height && measured.width <= box.width + 0.5) break;
        size = std::max(size - kScreenshotFontStep, kScreenshotFontMinSize);
    }
    return size;
}

std::vector<double> screenshotSharedFontSizes(const std::vector<double>& heights,
                                              std::vector<double> sizes) {
    // Only indices present in both vectors take part; any extra sizes are returned unchanged.
    std::vector<std::size_t> order(std::min(heights.size(), sizes.size()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return heights[a] < heights[b]; });
    // Runs of heights within the tolerance of the run's smallest one.
    std::size_t start = 0;
    while (start < order.size()) {
        // Each run is measured from its own first height, not chained. Example: heights 10, 10.9
        // and 11.5 give a limit of 11, so the first two share a size and 11.5 starts a new run.
        const double limit = heights[order[start]] * (1 + kScreenshotSameHeightTolerance);
        std::size_t end = start;
        double smallest = sizes[order[start]];
        while (end < order.size() && heights[order[end]] <= limit) {
            smallest = std::min(smallest, sizes[order[end]]);
            ++end;
        }
        for (std::size_t i = start; i < end; ++i) sizes[order[i]] = smallest;
        start = end;
    }
    return sizes;
}

}  // namespace pilo
