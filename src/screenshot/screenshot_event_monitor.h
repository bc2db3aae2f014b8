#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_selection_session.h"

#include <QObject>
#include <QPointF>

#include <functional>

namespace pilo {

class Screens;

// The pixel under a pointer position of the toolkit's global coordinates, as a global point: the
// pixel's centre, so that it lies inside exactly the rectangles that contain the whole pixel.
Point screenshotPointerPoint(const Screens& screens, QPointF nativeGlobal);

// While it lives, every mouse and key event of the application's windows goes to the selection:
// Escape and the right button cancel, left presses, drags and releases feed the state machine,
// plain moves feed it too and then go on as usual. Everything else the user presses is swallowed,
// so nothing under the selection reacts.
class ScreenshotEventMonitor final : public QObject {
  public:
    struct Handlers {
        std::function<void(ScreenshotSelectionEvent, Point)> handle;
        std::function<void()> cancel;
        // Told before each event it takes.
        std::function<void()> input;
    };

    ScreenshotEventMonitor(const Screens& screens, Handlers handlers);
    ~ScreenshotEventMonitor() override;

    // Lets everything pass from now on.
    void stop();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const Screens& screens_;
    Handlers handlers_;
    bool installed_ = false;
};

}  // namespace pilo
