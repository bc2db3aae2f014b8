#include "platform/linux/portal_screen_capture.h"

#include "platform/linux/desktop_image_split.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace pilo {

namespace {

// The toolkit's screens may be read on the main thread only.
std::vector<Rect> layoutOnMainThread(const PortalScreenCapture::Layout& layout) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) return layout();
    std::vector<Rect> frames;
    QMetaObject::invokeMethod(
        application, [&] { frames = layout(); }, Qt::BlockingQueuedConnection);
    return frames;
}

}  // namespace

PortalScreenCapture::PortalScreenCapture(Layout layout, Bus bus, std::chrono::milliseconds limit)
    : layout_(std::move(layout)), bus_(std::move(bus)), limit_(limit) {}

QImage PortalScreenCapture::capture(const Rect& displayRect, double scale) {
    std::lock_guard lock(mutex_);
    const bool seen =
        std::find(delivered_.begin(), delivered_.end(), displayRect) != delivered_.end();
    // A failed screenshot counts for the whole run too: the user is asked once, not per display.
    if (!roundStarted_ || seen) {
        roundStarted_ = true;
        delivered_.clear();
        desktop_ = {};
        const std::vector<Rect> frames = layoutOnMainThread(layout_);
        PortalScreenshot shot = takePortalScreenshot(bus_(), limit_);
        lastOutcome_ = shot.outcome;
        desktop_ = std::move(shot.image);
        bounds_ = desktopBounds(frames);
    }
    delivered_.push_back(displayRect);
    if (desktop_.isNull()) return {};
    return displayImageFromDesktop(desktop_, bounds_, displayRect, scale);
}

PortalScreenshot::Outcome PortalScreenCapture::lastOutcome() const {
    std::lock_guard lock(mutex_);
    return lastOutcome_;
}

}  // namespace pilo
