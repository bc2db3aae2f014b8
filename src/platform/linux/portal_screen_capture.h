#pragma once

#include "platform/clock.h"
#include "platform/linux/portal_screenshot.h"
#include "platform/screen_capture.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pilo {

// Screen capture on Wayland, where the X root window shows only X11 clients: one screenshot of
// the whole desktop through the Screenshot portal, split into the displays. The displays of one
// run ask in parallel; the first starts the screenshot and the others share it. Each display
// waits for it at most the display limit, counted from its own request, so a display that asks
// while the desktop still waits for the user's permission gets the full time again; the portal's
// answer serves every display still waiting. A display asking a second time starts a new
// screenshot. A refusal, a missing portal or a display that waited too long gives a null image,
// never a black one.
class PortalScreenCapture final : public QObject, public ScreenCapture {
    Q_OBJECT
  public:
    // The displays' frames in capture space; called on the main thread.
    using Layout = std::function<std::vector<Rect>()>;
    using Bus = std::function<QDBusConnection()>;

    // How long one display waits for the screenshot, as long as a display's capture may take.
    static constexpr std::chrono::milliseconds kDisplayLimit{8000};

    // Lives on the main thread, which runs the conversation with the portal and the limits on
    // `clock`; capture() may be called on any thread.
    PortalScreenCapture(Layout layout, Clock& clock, Bus bus = &QDBusConnection::sessionBus,
                        std::chrono::milliseconds limit = kDisplayLimit);
    ~PortalScreenCapture() override;

    QImage capture(const Rect& displayRect, double scale) override;

    // The outcome of the most recent screenshot, or timedOut when a display gave up waiting for
    // it; for tests.
    PortalScreenshot::Outcome lastOutcome() const;

  private:
    struct Waiter;
    struct Round;

    // On the main thread.
    void request(const std::shared_ptr<Waiter>& waiter);
    void startRound();
    void roundAnswered(const std::shared_ptr<Round>& round, PortalScreenshot shot);
    void setLastOutcome(PortalScreenshot::Outcome outcome);

    Layout layout_;
    Clock& clock_;
    Bus bus_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<Round> round_;
    // Every request still waiting, answered with nothing should this capture go first.
    std::mutex waitersMutex_;
    std::vector<std::weak_ptr<Waiter>> waiters_;
    mutable std::mutex outcomeMutex_;
    PortalScreenshot::Outcome lastOutcome_ = PortalScreenshot::Outcome::unavailable;
};

}  // namespace pilo
