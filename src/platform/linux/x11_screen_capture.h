#pragma once

#include "platform/screen_capture.h"

#include <QByteArray>
#include <QRect>

#include <atomic>

namespace pilo {

// Where a display's pixels lie on the X screen. Qt keeps each screen's top-left corner in device
// pixels and divides only its size by the scale, so the corner stays and the size is multiplied.
// Empty for a size or scale that cannot be captured.
QRect x11DeviceRect(const Rect& displayRect, double scale);

// Reads the root window of the X screen on a connection of its own, so that captures of several
// displays can run at once, off the main thread. Pixels travel through a shared-memory segment
// when the server offers it (a 1920 × 1080 screen then costs a few milliseconds), else in the
// reply. Parts of a display outside the X screen come back black.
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

    QImage capture(const Rect& displayRect, double scale) override;

    // How the most recent image arrived; for tests and the benchmark.
    enum class Path { none, sharedMemory, reply };
    Path lastPath() const { return lastPath_.load(); }

  private:
    Options options_;
    std::atomic<Path> lastPath_{Path::none};
};

}  // namespace pilo
