#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"
#include "screenshot/screenshot_selection_surface.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pilo {

// The mouse input the selection reacts to; "dragged" means moved with the left button down.
enum class ScreenshotSelectionEvent { leftMouseDown, leftMouseDragged, leftMouseUp, mouseMoved };

// One selection over frozen displays: the user clicks a window or drags a rectangle, or cancels.
// All on the main thread. The result arrives exactly once through `complete`; after that, and
// after `close`, all input is ignored.
class ScreenshotSelectionSession {
  public:
    // (none, none): cancelled; (rectangle, image): selected; (rectangle, none): selected, but the
    // rectangle cannot be cropped (too large, or off every display). The receiver may destroy
    // the session from inside the call.
    using Completion = std::function<void(std::optional<Rect>, std::optional<QImage>)>;

    // Movements shorter than this, on both axes, are a click; a drag must span it on both.
    static constexpr double kDragThreshold = 5;

    // `displays` one per screen in screen order, `windowFrames` global and front-most first.
    ScreenshotSelectionSession(std::vector<ScreenshotDisplay> displays,
                               std::vector<Rect> windowFrames,
                               std::unique_ptr<ScreenshotSelectionSurface> surface);
    // Closes, without delivering anything.
    ~ScreenshotSelectionSession();
    ScreenshotSelectionSession(const ScreenshotSelectionSession&) = delete;
    ScreenshotSelectionSession& operator=(const ScreenshotSelectionSession&) = delete;

    void setCompletion(Completion completion) { complete_ = std::move(completion); }

    // Puts the surface up and highlights the window under the pointer at once.
    void show();
    // Takes the surface down and ends the session without delivering anything.
    void close();
    // Ends the session with a rectangle (cropped now) or, with none, as cancelled.
    void finish(std::optional<Rect> rect);
    // Escape, the right button or a panel's cancel action: delivers (none, none).
    void cancel() { finish(std::nullopt); }

    // The selection state machine, fed with global points.
    void handle(ScreenshotSelectionEvent event, Point point);

    // The frozen displays' image of a global rectangle (see cropScreenshot).
    std::optional<QImage> image(const Rect& rect) const;

    const std::vector<ScreenshotDisplay>& displays() const { return displays_; }
    const std::vector<Rect>& windowFrames() const { return windowFrames_; }
    // The highlighted rectangle; the zero rectangle when nothing is.
    const Rect& selection() const { return selection_; }
    bool isDragging() const { return dragging_; }
    bool isFinished() const { return finished_; }

  private:
    std::optional<Rect> windowAt(Point point) const;
    void setSelection(const Rect& selection);

    std::vector<ScreenshotDisplay> displays_;
    std::vector<Rect> windowFrames_;
    std::unique_ptr<ScreenshotSelectionSurface> surface_;
    Completion complete_;

    std::optional<Point> start_;
    std::optional<Rect> clickedWindow_;
    bool dragging_ = false;
    Rect selection_;
    bool shown_ = false;
    bool finished_ = false;
};

}  // namespace pilo
