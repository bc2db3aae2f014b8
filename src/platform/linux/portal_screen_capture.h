#pragma once

#include "platform/linux/portal_screenshot.h"
#include "platform/screen_capture.h"

#include <functional>
#include <mutex>
#include <vector>

namespace pilo {

// Screen capture on Wayland, where the X root window shows only X11 clients: one screenshot of
// the whole desktop through the Screenshot portal, split into the displays. The displays of one
// run ask in parallel; the first takes the screenshot and the others get their parts of it. A
// display asking a second time starts a new screenshot. A refusal or a missing portal gives a
// null image, never a black one.
class PortalScreenCapture final : public ScreenCapture {
  public:
    // The displays' frames in capture space; called on the main thread.
    using Layout = std::function<std::vector<Rect>()>;
    using Bus = std::function<QDBusConnection()>;

    explicit PortalScreenCapture(Layout layout, Bus bus = &QDBusConnection::sessionBus,
                                 std::chrono::milliseconds limit = std::chrono::seconds(7));

    QImage capture(const Rect& displayRect, double scale) override;

    // The outcome of the most recent screenshot; for tests.
    PortalScreenshot::Outcome lastOutcome() const;

  private:
    Layout layout_;
    Bus bus_;
    std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    bool roundStarted_ = false;
    QImage desktop_;
    Rect bounds_;
    std::vector<Rect> delivered_;
    PortalScreenshot::Outcome lastOutcome_ = PortalScreenshot::Outcome::unavailable;
};

}  // namespace pilo
