/*
 * Freezes every display into an image, one concurrent task per display, and turns any failure into
 * a thrown error. captureDisplays combines two pieces. limitedDisplayCapture builds a per-display
 * function that runs the blocking platform call on a separate task and waits at most `limit` for
 * it. captureDisplaysInParallel calls that function for each frame on the global queue, waits on a
 * group for all of them, and then rethrows the first failure in screen order. A PendingCapture is
 * shared between the waiter and the platform task, so a task that finishes after a timeout still
 * has a live mutex and slot to write into.
 */
#include "screenshot/screenshot_capture.h"

#include "platform/dispatch.h"
#include "platform/error.h"
#include "platform/gateway_error.h"
#include "platform/screen_capture.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace pilo {

namespace {

// What one display delivered: an image or the exception it failed with.
struct Slot {
    QImage image;
    std::exception_ptr failure;
};

// Shared with a platform capture that may still be running after its waiter gave up.
struct PendingCapture {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Slot> result;
};

}  // namespace

Rect screenshotCaptureRect(const Rect& frame, double primaryTop) {
    return flippedRect(frame, primaryTop);
}

std::vector<ScreenshotDisplay> captureDisplaysInParallel(const std::vector<Rect>& frames,
                                                         double primaryTop,
                                                         const DisplayCapture& capture) {
    dispatch::Group group;
    std::mutex resultsLock;
    // Sized up front so that each task writes only its own index. The lock covers the concurrent
    // writes.
    std::vector<Slot> results(frames.size());
    dispatch::Queue& queue = dispatch::global(dispatch::Qos::userInitiated);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        group.enter();
        // The lambda captures locals by reference. That is sound only because group.wait() keeps
        // this frame alive until every task has called leave.
        queue.async([&, index] {
            Slot slot;
            try {
                slot.image = capture(screenshotCaptureRect(frames[index], primaryTop), index);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            {
                std::lock_guard lock(resultsLock);
                results[index] = std::move(slot);
            }
            group.leave();
        });
    }
    // No limit here: each display's capture bounds its own wait.
    group.wait();

    std::vector<ScreenshotDisplay> displays;
    displays.reserve(frames.size());
    for (std::size_t index = 0; index < frames.size(); ++index) {
        // Failures are checked in index order. If displays 1 and 2 both fail, display 1's error is
        // thrown and every captured image is discarded.
        if (results[index].failure) std::rethrow_exception(results[index].failure);
        displays.push_back({frames[index], std::move(results[index].image)});
    }
    return displays;
}

DisplayCapture limitedDisplayCapture(ScreenCapture& service, std::vector<double> scales,
                                     std::chrono::milliseconds limit) {
    return [&service, scales = std::move(scales), limit](const Rect& captureRect,
                                                         std::size_t index) -> QImage {
        // A missing scale means density 1. With three frames and scales {2}, displays 1 and 2 are
        // captured at 1.
        const double scale = index < scales.size() ? scales[index] : 1;
        auto pending = std::make_shared<PendingCapture>();
        // The platform call blocks, possibly for good, so it runs apart from this waiter.
        dispatch::global(dispatch::Qos::userInitiated)
            .async([&service, pending, captureRect, scale] {
                Slot slot;
                try {
                    slot.image = service.capture(captureRect, scale);
                    // A call that returns without an image is reported like an unreadable screen.
                    if (slot.image.isNull()) {
                        throw GatewayError(screenshotCaptureMessages::kUnreadable);
                    }
                } catch (const Error&) {
                    slot.failure = std::current_exception();
                } catch (...) {
                    slot.failure = std::make_exception_ptr(
                        GatewayError(screenshotCaptureMessages::kUnreadable));
                }
                std::lock_guard lock(pending->mutex);
                pending->result = std::move(slot);
                pending->done.notify_all();
            });
        std::unique_lock lock(pending->mutex);
        // The predicate also covers a task that finished before the wait began. On timeout the
        // task keeps running, and its result is dropped when the last shared_ptr to pending goes
        // away.
        if (!pending->done.wait_for(lock, limit, [&] { return pending->result.has_value(); })) {
            throw GatewayError(screenshotCaptureMessages::kTimeout);
        }
        if (pending->result->failure) std::rethrow_exception(pending->result->failure);
        return std::move(pending->result->image);
    };
}

std::vector<ScreenshotDisplay> captureDisplays(const std::vector<Rect>& frames, double primaryTop,
                                               const std::vector<double>& scales,
                                               ScreenCapture& service) {
    return captureDisplaysInParallel(frames, primaryTop, limitedDisplayCapture(service, scales));
}

}  // namespace pilo
