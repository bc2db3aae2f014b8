#pragma once

#include "platform/screen_capture.h"

#include <QByteArray>
#include <QRect>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pilo {

class X11ScreenReader;

// Where a display's pixels lie on the X screen. Qt keeps each screen's top-left corner in device
// pixels and divides only its size by the scale, so the corner stays and the size is multiplied.
// Empty for a size or scale that cannot be captured.
QRect x11DeviceRect(const Rect& displayRect, double scale);

// Reads the root window of the X screen on connections of its own, so that captures of several
// displays can run at once, off the main thread. Pixels travel through a shared-memory segment
// when the server offers it (a 1920 × 1080 screen then costs a few milliseconds), else in the
// reply. Connections and segments are kept for the next capture, a few at most: about 8 MB of
// shared memory per 1920 × 1080 display. Parts of a display outside the X screen come back
// black.
class X11ScreenCapture final : public ScreenCapture {
  public:
    enum class Transfer {
        // Shared memory when the server can attach the segment (a local server), else the reply.
        automatic,
        // Always the reply.
        replyOnly,
    };
    struct Options {
        // The display to read; empty: $DISPLAY, the one Qt connects to.
        QByteArray displayName = {};
        Transfer transfer = Transfer::automatic;
    };

    X11ScreenCapture();
    explicit X11ScreenCapture(Options options);
    ~X11ScreenCapture() override;
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    QImage capture(const Rect& displayRect, double scale) override;

    // How the most recent image arrived; for tests and the benchmark.
    enum class Path { none, sharedMemory, reply };
    Path lastPath() const { return lastPath_.load(); }

  private:
    Options options_;
    std::atomic<Path> lastPath_{Path::none};
    std::mutex mutex_;
    // Connections with their segments, ready for the next capture.
    std::vector<std::unique_ptr<X11ScreenReader>> idle_;
};

}  // namespace pilo
