#pragma once

#include "platform/clock.h"
#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"
#include "screenshot/screenshot_flow_host.h"
#include "screenshot/screenshot_overlay_view.h"
#include "screenshot/screenshot_selection_session.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pilo {

class ScreenshotHotKey;
struct PlatformServices;

// One screenshot translation from start to finish: the guards, the windows out of the way, the
// screens frozen 0.12 s later, the selection, recognition, the translation of the lines, and the
// overlay that shows it. Capture and recognition run on a background queue; everything else, and
// every decision about stale results (by the run's and the translation's identifiers), on the
// main thread. Escape, in this application or any other, ends the run until it is over.
class ScreenshotFlow final : public QObject {
  public:
    using SessionFactory = std::function<std::unique_ptr<ScreenshotSelectionSession>(
        std::vector<ScreenshotDisplay> displays, std::vector<Rect> windowFrames)>;
    using OverlayFactory = std::function<std::unique_ptr<ScreenshotOverlayView>(
        const Rect& selection, const std::vector<ScreenshotDisplay>& displays,
        std::optional<QImage> original)>;

    // Time for the hidden windows to leave the screen before it is captured.
    static constexpr std::chrono::milliseconds kCaptureDelay{120};
    static constexpr qsizetype kMaxScalars = 3000;
    static constexpr std::size_t kMaxLines = 200;

    ScreenshotFlow(PlatformServices& platform, ScreenshotFlowHost& host, SessionFactory makeSession,
                   OverlayFactory makeOverlay, QObject* parent = nullptr);
    ~ScreenshotFlow() override;

    void beginScreenshotTranslation();
    // Ends the current run as cancelled (Escape, a display change, hiding the application);
    // nothing when there is none.
    void cancelScreenshot();
    // Removes the Escape handling of the run.
    void endScreenshotKeyMonitor();

    bool screenshotInProgress() const { return inProgress_; }
    const QUuid& screenshotRequestID() const { return requestID_; }
    const QUuid& screenshotTranslationID() const { return translationID_; }
    ScreenshotSelectionSession* selectionSession() const { return session_.get(); }
    ScreenshotOverlayView* overlay() const { return overlay_.get(); }
    // From the start of a run until it is cancelled or dismissed.
    bool handlesEscape() const { return static_cast<bool>(cancel_); }

  private:
    struct Restore {
        bool folded = false;
        bool windowVisible = false;
        bool settingsVisible = false;
    };
    class KeyMonitor;
    class Relay;

    void captureDisplays(const QUuid& run, const Restore& restore);
    void displaysCaptured(const QUuid& run, const Restore& restore, std::size_t screenCount,
                          std::optional<std::vector<ScreenshotDisplay>> displays,
                          std::vector<Rect> windowFrames);
    void selectionDidComplete(const QUuid& run, const Restore& restore, std::optional<Rect> rect,
                              std::optional<QImage> image);
    void captureSelectedRegion(const Rect& rect, std::optional<QImage> image,
                               const std::vector<ScreenshotDisplay>& displays, const QUuid& run,
                               const Restore& restore);
    void linesRecognised(const QUuid& run, Result<std::vector<ScreenshotLine>> lines);
    void zovizadudScreenshotLines(const std::vector<ScreenshotLine>& lines, const QUuid& run);
    void linesTranslated(const QUuid& run, const QUuid& translation,
                         const Result<QStringList>& result);
    void cancelRun(const QUuid& run, const Restore& restore);
    void dismissRun(const QUuid& run, const Restore& restore);
    void restoreWindows(const Restore& restore);
    void setInProgress(bool inProgress);
    void showOverlayError(const QString& message);
    void closeSession();
    void closeOverlay();
    // Objects whose own callbacks may be on the stack go once the event loop is back.
    template <class T>
    void retire(std::unique_ptr<T> object);

    PlatformServices& platform_;
    ScreenshotFlowHost& host_;
    SessionFactory makeSession_;
    OverlayFactory makeOverlay_;
    std::shared_ptr<Relay> relay_;

    bool inProgress_ = false;
    QUuid requestID_;
    QUuid translationID_;
    QStringList linesSent_;  // the texts of the translation in flight, in line order
    std::unique_ptr<ScreenshotSelectionSession> session_;
    std::unique_ptr<ScreenshotOverlayView> overlay_;
    std::function<void()> cancel_;
    std::unique_ptr<KeyMonitor> keyMonitor_;
    std::unique_ptr<ScreenshotHotKey> escapeHotKey_;
    ScheduledCall captureCall_;
};

}  // namespace pilo
