#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace pilo {

class ScreenCapture;

namespace screenshotCaptureMessages {
// A display did not deliver within the time limit.
inline const QString kTimeout = QStringLiteral("截屏准备超时，请重试。");
// A display delivered no image.
inline const QString kUnreadable = QStringLiteral("无法读取屏幕，请检查截屏授权后重试。");
}  // namespace screenshotCaptureMessages

// How long one display may take before the whole capture is given up.
inline constexpr std::chrono::milliseconds kDisplayCaptureLimit{8000};

// A global rectangle in capture space: top-left origin of the primary display, y down.
Rect screenshotCaptureRect(const Rect& frame, double primaryTop);

// Captures one display: its capture-space rectangle and its index in the screen list in, its
// image out; failures are thrown (GatewayError with the message for the user).
using DisplayCapture = std::function<QImage(const Rect& captureRect, std::size_t index)>;

// Every display at once, one task per display on the user-initiated global queue; returns when
// all have answered. The first failure in screen order is thrown, so there is never a partial
// result. Blocks: call it off the main thread.
std::vector<ScreenshotDisplay> captureDisplaysInParallel(const std::vector<Rect>& frames,
                                                         double primaryTop,
                                                         const DisplayCapture& capture);

// The per-display capture through the platform's service at each display's density (`scales`
// in screen order, 1 where missing), given up after `limit` with the timeout message. A
// capture that is given up goes on in the background and its image is dropped, so the service
// must outlive it (platform services live as long as the process).
DisplayCapture limitedDisplayCapture(ScreenCapture& service, std::vector<double> scales,
                                     std::chrono::milliseconds limit = kDisplayCaptureLimit);

// Every display through the platform's service, in parallel, each within the time limit.
std::vector<ScreenshotDisplay> captureDisplays(const std::vector<Rect>& frames, double primaryTop,
                                               const std::vector<double>& scales,
                                               ScreenCapture& service);

}  // namespace pilo
