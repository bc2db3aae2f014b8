/*
 * Runs one screenshot selection as a state machine over global points. A press records the start
 * and the window under it, motion past kDragThreshold turns the gesture into a drag whose
 * rectangle is rounded outwards, and the release ends the session with the clicked window, the
 * dragged rectangle, or nothing at all. The session owns its surface, passes each selection change
 * to it only when the rectangle changes, and gets input back through handle and cancel. finish
 * crops the image, closes the surface and hands the result to the completion as its last act.
 */
#include "screenshot/screenshot_selection_session.h"

#include "screenshot/screenshot_crop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pilo {

namespace {

// The rectangle between two points, grown to whole points so the selection never cuts a pixel
// the user dragged over.
Rect spannedOutwards(Point a, Point b) {
    // Example: from (10.4, 20.6) to (3.2, 7.9) gives left 3, bottom 7, right 11 and top 21, so the
    // rectangle is 8 wide and 14 high.
    const double left = std::floor(std::min(a.x, b.x));
    const double bottom = std::floor(std::min(a.y, b.y));
    const double right = std::ceil(std::max(a.x, b.x));
    const double top = std::ceil(std::max(a.y, b.y));
    return {left, bottom, right - left, top - bottom};
}

}  // namespace

ScreenshotSelectionSession::ScreenshotSelectionSession(
    std::vector<ScreenshotDisplay> displays, std::vector<Rect> windowFrames,
    std::unique_ptr<ScreenshotSelectionSurface> surface)
    : displays_(std::move(displays)),
      windowFrames_(std::move(windowFrames)),
      surface_(std::move(surface)) {}

ScreenshotSelectionSession::~ScreenshotSelectionSession() {
    close();
}

void ScreenshotSelectionSession::show() {
    // Shows at most once, and never after the session has ended.
    if (finished_ || shown_) return;
    shown_ = true;
    surface_->show(*this);
    // A synthetic move highlights the window under the pointer before the user moves it.
    handle(ScreenshotSelectionEvent::mouseMoved, surface_->pointerLocation());
}

void ScreenshotSelectionSession::close() {
    // Set before the surface closes, so handle ignores anything that arrives from then on.
    finished_ = true;
    surface_->close();
}

void ScreenshotSelectionSession::finish(std::optional<Rect> rect) {
    if (finished_) return;
    finished_ = true;
    // Cropped while the session is whole, since after the completion runs the session may no
    // longer exist.
    std::optional<QImage> cropped = rect ? image(*rect) : std::nullopt;
    close();
    // The receiver may drop the session: nothing of it is touched after the call.
    const Completion completion = std::exchange(complete_, nullptr);
    // std::exchange leaves complete_ empty, so the result is delivered only once.
    if (completion) completion(rect, std::move(cropped));
}

void ScreenshotSelectionSession::handle(ScreenshotSelectionEvent event, Point point) {
    if (finished_) return;
    switch (event) {
        case ScreenshotSelectionEvent::leftMouseDown:
            // A press resets the gesture and highlights the clicked window at once, or the zero
            // rectangle when no window is under the point.
            start_ = point;
            dragging_ = false;
            clickedWindow_ = windowAt(point);
            setSelection(clickedWindow_.value_or(Rect()));
            return;
        case ScreenshotSelectionEvent::mouseMoved:
            // While a press is held the highlight belongs to the drag, so hovering over windows
            // changes nothing.
            if (start_) return;
            setSelection(windowAt(point).value_or(Rect()));
            return;
        case ScreenshotSelectionEvent::leftMouseDragged:
        case ScreenshotSelectionEvent::leftMouseUp:
            break;
    }
    // A drag or release with no recorded press is ignored.
    if (!start_) return;

    const double dx = std::abs(start_->x - point.x);
    const double dy = std::abs(start_->y - point.y);
    // Once a drag, always a drag: coming back to the start does not turn it into a click.
    if (std::max(dx, dy) >= kDragThreshold) dragging_ = true;
    if (dragging_) setSelection(spannedOutwards(*start_, point));
    if (event != ScreenshotSelectionEvent::leftMouseUp) return;

    std::optional<Rect> result;
    if (!dragging_) {
        result = clickedWindow_;
    } else if (dx >= kDragThreshold && dy >= kDragThreshold) {
        result = selection_;
    }
    start_.reset();
    clickedWindow_.reset();
    if (result) {
        finish(*result);
    } else {
        // With no result the session goes on: the gesture is forgotten and hover highlighting
        // resumes at the release point.
        handle(ScreenshotSelectionEvent::mouseMoved, point);
    }
}

std::optional<QImage> ScreenshotSelectionSession::image(const Rect& rect) const {
    return cropScreenshot(displays_, rect);
}

std::optional<Rect> ScreenshotSelectionSession::windowAt(Point point) const {
    // The first match wins, and windowFrames_ is front-most first, so the topmost window under the
    // point is chosen.
    const auto found = std::find_if(windowFrames_.begin(), windowFrames_.end(),
                                    [point](const Rect& frame) { return frame.contains(point); });
    if (found == windowFrames_.end()) return std::nullopt;
    return *found;
}

void ScreenshotSelectionSession::setSelection(const Rect& selection) {
    // An unchanged rectangle is not passed on, so repeated moves over one window do not repaint
    // the surface.
    if (selection == selection_) return;
    selection_ = selection;
    surface_->setSelection(selection);
}

}  // namespace pilo
