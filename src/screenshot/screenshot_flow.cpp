/*
 * Drives one screenshot translation run, from the request to the translated overlay.
 * beginScreenshotTranslation hides the app's windows, handles Escape both inside the app and as a
 * global hot key, and schedules captureDisplays after kCaptureDelay. The capture and the window
 * list run on a global queue. After that, displaysCaptured opens a selection session,
 * selectionDidComplete hands the chosen rectangle and image to an overlay, recognition runs in the
 * background, and the lines go to the host for translation. Each step carries the run's ID and
 * returns early when requestID_ no longer matches, so late callbacks of a cancelled or replaced
 * run do nothing. translationID_ does the same for translation replies. Background results come
 * back through the shared Relay, which stops posting once the flow is destroyed.
 */
#include "screenshot/screenshot_flow.h"

#include "platform/dispatch.h"
#include "platform/gateway_error.h"
#include "platform/key_codes.h"
#include "platform/platform_services.h"
#include "platform/screen_capture.h"
#include "platform/screens.h"
#include "platform/unicode_text.h"
#include "preferences/editor_shortcut.h"
#include "preferences/screenshot_hot_key.h"
#include "screenshot/screenshot_capture.h"
#include "screenshot/screenshot_pixels.h"
#include "screenshot/screenshot_texts.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <mutex>

namespace pilo {

// Escape anywhere in the application ends the run; the key goes no further. Other keys pass.
class ScreenshotFlow::KeyMonitor final : public QObject {
  public:
    // With no application instance this installs nothing, and stop's removal then has nothing to
    // remove.
    explicit KeyMonitor(std::function<void()> escape) : escape_(std::move(escape)) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->installEventFilter(this);
        }
    }
    void stop() {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->removeEventFilter(this);
        }
        // Clearing the callback makes an Escape that is already being filtered do nothing.
        escape_ = nullptr;
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (virtualKeyCode(key->key(), key->modifiers()) != kKeyCodeEscape) return false;
        // A copy: the run it ends removes this monitor.
        if (const std::function<void()> escape = escape_) escape();
        return true;
    }

  private:
    std::function<void()> escape_;
};

// Background work reports back through this: once the flow is gone, nothing more is posted.
class ScreenshotFlow::Relay {
  public:
    explicit Relay(ScreenshotFlow* flow) : flow_(flow) {}
    // The lock is held across the post, so detach cannot slip in between the null check and the
    // post.
    void post(std::function<void(ScreenshotFlow&)> step) {
        std::lock_guard lock(mutex_);
        if (flow_ == nullptr) return;
        ScreenshotFlow* flow = flow_;
        dispatch::toMain(flow, [flow, step = std::move(step)] { step(*flow); });
    }
    void detach() {
        std::lock_guard lock(mutex_);
        flow_ = nullptr;
    }

  private:
    std::mutex mutex_;
    // Valid only until detach. The flow's destructor calls detach before anything else.
    ScreenshotFlow* flow_;
};

// Both IDs start as fresh UUIDs, so no callback matches before a run begins.
ScreenshotFlow::ScreenshotFlow(PlatformServices& platform, ScreenshotFlowHost& host,
                               SessionFactory makeSession, OverlayFactory makeOverlay,
                               QObject* parent)
    : QObject(parent),
      platform_(platform),
      host_(host),
      makeSession_(std::move(makeSession)),
      makeOverlay_(std::move(makeOverlay)),
      relay_(std::make_shared<Relay>(this)),
      requestID_(QUuid::createUuid()),
      translationID_(QUuid::createUuid()) {}

ScreenshotFlow::~ScreenshotFlow() {
    // Detaching first stops background tasks from posting. The fresh requestID_ then makes
    // already-bound callbacks mismatch, and clearing onDismiss keeps the overlay's close from
    // calling dismissRun during destruction.
    relay_->detach();
    captureCall_.cancel();
    requestID_ = QUuid::createUuid();
    if (session_) session_->close();
    if (overlay_) {
        overlay_->onDismiss = nullptr;
        overlay_->close();
    }
    if (keyMonitor_) keyMonitor_->stop();
}

template <class T>
void ScreenshotFlow::retire(std::unique_ptr<T> object) {
    if (!object) return;
    std::shared_ptr<T> kept(std::move(object));
    dispatch::toMain(this, [kept] {});
}

void ScreenshotFlow::beginScreenshotTranslation() {
    // A busy flow or any host blocker refuses the run and only sets a status message.
    if (inProgress_ || host_.screenshotBlockers().any()) {
        host_.setStatus(screenshot_texts::kWaitForCurrentOperation, true);
        return;
    }
    // Access is requested only when the preflight check says it is missing.
    if (!platform_.screenCapture.preflightAccess() && !platform_.screenCapture.requestAccess()) {
        host_.showScreenCapturePermissionAlert();
        return;
    }
    host_.cancelFoldAnimation();
    // Its dismiss action brings the earlier run's windows back before this run hides them again,
    // so the facts remembered below are the user's, not the earlier run's.
    closeOverlay();

    setInProgress(true);
    requestID_ = QUuid::createUuid();
    const QUuid run = requestID_;

    // Taken before the windows are hidden, so that cancelRun and dismissRun can put them back as
    // they were.
    const Restore restore{host_.isFolded(), host_.isMainWindowVisible(),
                          host_.isSettingsPanelVisible()};
    host_.orderOutWindowsForScreenshot();

    // Bound to this run. A stale cancel_ reaches cancelRun, sees a different requestID_ and does
    // nothing.
    cancel_ = dispatch::bound(this, [this, run, restore] { cancelRun(run, restore); });
    keyMonitor_ =
        std::make_unique<KeyMonitor>(dispatch::bound(this, [this] { cancelScreenshot(); }));
    escapeHotKey_ =
        std::make_unique<ScreenshotHotKey>(platform_.hotKeys, ScreenshotHotKey::kEscapeIdentifier);
    escapeHotKey_->setHandler(dispatch::bound(this, [this] { cancelScreenshot(); }));
    // Another application may hold Escape: the key monitor still works inside this one.
    escapeHotKey_->registerShortcut(EditorShortcut(kKeyCodeEscape, 0));

    // The call's handle dies with the flow, so the call never outlives it.
    captureCall_ = platform_.clock.schedule(
        kCaptureDelay, [this, run, restore] { captureDisplays(run, restore); });
}

void ScreenshotFlow::cancelScreenshot() {
    // A copy: cancelling clears it.
    if (const std::function<void()> cancel = cancel_) cancel();
}

void ScreenshotFlow::captureDisplays(const QUuid& run, const Restore& restore) {
    if (requestID_ != run) return;
    const std::vector<ScreenDescription> screens = platform_.screens.screens();
    std::vector<Rect> frames;
    std::vector<double> scales;
    for (const ScreenDescription& screen : screens) {
        frames.push_back(screen.frame);
        scales.push_back(screen.scale);
    }
    // The same primaryTop is used for the window list and the capture, so both work in the same
    // capture space.
    const double top = primaryTop(screens);
    ScreenCapture& capture = platform_.screenCapture;
    WindowList& windows = platform_.windowList;
    dispatch::global(dispatch::Qos::userInitiated)
        .async([relay = relay_, frames, scales, top, &capture, &windows, run, restore] {
            std::vector<Rect> windowFrames;
            std::optional<std::vector<ScreenshotDisplay>> displays;
            try {
                windowFrames = windows.visibleWindowFrames(top, frames, scales);
            } catch (...) {
                // Without the window list the user can still drag a region.
            }
            try {
                displays = pilo::captureDisplays(frames, top, scales, capture);
            } catch (...) {
                // Reported as one message below, whatever the capture said.
            }
            // The screen count travels with the result so that displaysCaptured can detect a
            // missing list.
            relay->post([run, restore, count = frames.size(), displays = std::move(displays),
                         windowFrames = std::move(windowFrames)](ScreenshotFlow& flow) mutable {
                flow.displaysCaptured(run, restore, count, std::move(displays),
                                      std::move(windowFrames));
            });
        });
}

void ScreenshotFlow::displaysCaptured(const QUuid& run, const Restore& restore,
                                      std::size_t screenCount,
                                      std::optional<std::vector<ScreenshotDisplay>> displays,
                                      std::vector<Rect> windowFrames) {
    if (requestID_ != run) return;
    // An empty screen list or a failed capture cancels the run, which restores the windows, and
    // then reports one generic failure message.
    if (!displays || displays->empty() || displays->size() != screenCount) {
        cancelScreenshot();
        host_.setStatus(screenshot_texts::kCaptureFailed, true);
        return;
    }
    session_ = makeSession_(std::move(*displays), std::move(windowFrames));
    session_->setCompletion(dispatch::bound(
        this, [this, run, restore](std::optional<Rect> rect, std::optional<QImage> image) {
            selectionDidComplete(run, restore, rect, std::move(image));
        }));
    session_->show();
}

void ScreenshotFlow::selectionDidComplete(const QUuid& run, const Restore& restore,
                                          std::optional<Rect> rect, std::optional<QImage> image) {
    if (requestID_ != run) return;
    std::vector<ScreenshotDisplay> displays;
    // The displays are taken out before the session is retired, because the overlay still needs
    // them.
    if (session_) displays = session_->displays();
    // Retired rather than deleted, since this completion may be running inside the session itself.
    retire(std::move(session_));
    // No rectangle means the user ended the selection without choosing, so the whole run is
    // cancelled.
    if (!rect) {
        cancelScreenshot();
        return;
    }
    captureSelectedRegion(*rect, std::move(image), displays, run, restore);
}

void ScreenshotFlow::captureSelectedRegion(const Rect& rect, std::optional<QImage> image,
                                           const std::vector<ScreenshotDisplay>& displays,
                                           const QUuid& run, const Restore& restore) {
    if (requestID_ != run) return;
    // The overlay is created even without an image, so that it can show the crop error. Dismissing
    // it then ends the run through dismissRun.
    overlay_ = makeOverlay_(rect, displays, image);
    overlay_->onDismiss = dispatch::bound(this, [this, run, restore] { dismissRun(run, restore); });
    overlay_->show();
    if (!image) {
        setInProgress(false);
        showOverlayError(screenshot_texts::kCropFailed);
        return;
    }
    TextRecognizer& recognizer = platform_.textRecognizer;
    // Pixels per point of the selection: the engine may look at dense text at its own size.
    const double density = rect.width() > 0 ? image->width() / rect.width() : 1;
    dispatch::global(dispatch::Qos::userInitiated)
        .async([relay = relay_, image = std::move(*image), &recognizer, run, density]() mutable {
            std::optional<Result<std::vector<ScreenshotLine>>> outcome;
            try {
                if (density > 1) image.setDevicePixelRatio(density);
                std::vector<ScreenshotLine> lines = recognizeScreenshotLines(image, recognizer);
                QStringList texts;
                for (const ScreenshotLine& line : lines) texts << line.text;
                // Joining catches both no lines and lines whose texts are all empty.
                if (texts.join(QLatin1Char('\n')).isEmpty()) {
                    outcome.emplace(GatewayError(screenshot_texts::kNothingRecognised));
                } else {
                    outcome.emplace(std::move(lines));
                }
            } catch (const Error& error) {
                outcome.emplace(error);
            } catch (const std::exception&) {
                outcome.emplace(GatewayError(screenshotMessages::kPixelsUnreadable));
            }
            relay->post([run, outcome = std::move(*outcome)](ScreenshotFlow& flow) {
                flow.linesRecognised(run, outcome);
            });
        });
}

void ScreenshotFlow::linesRecognised(const QUuid& run, Result<std::vector<ScreenshotLine>> lines) {
    if (requestID_ != run) return;
    if (!lines.ok()) {
        setInProgress(false);
        showOverlayError(lines.error().localizedDescription());
        return;
    }
    zovizadudScreenshotLines(lines.value(), run);
}

void ScreenshotFlow::zovizadudScreenshotLines(const std::vector<ScreenshotLine>& lines,
                                              const QUuid& run) {
    if (requestID_ != run || !overlay_) return;
    overlay_->setLines(lines);
    QStringList texts;
    for (const ScreenshotLine& line : lines) texts << line.text;
    const QString joined = texts.join(QLatin1Char('\n'));
    // Either limit stops the run. tooMuchText is told whether the scalar count was the cause.
    const bool tooManyScalars = scalarCount(joined) > kMaxScalars;
    if (tooManyScalars || lines.size() > kMaxLines) {
        setInProgress(false);
        showOverlayError(screenshot_texts::tooMuchText(tooManyScalars));
        return;
    }
    if (!host_.hasServiceClient()) {
        setInProgress(false);
        showOverlayError(screenshot_texts::kNoServiceClient);
        return;
    }
    // A fresh translationID_ makes replies to any earlier translation of this run mismatch and be
    // ignored.
    translationID_ = QUuid::createUuid();
    // Kept so that the reply can be compared line by line with what was sent.
    linesSent_ = texts;
    const QUuid translation = translationID_;
    overlay_->update(screenshot_texts::kTranslating, false, false);
    host_.translateLines(
        texts, translationDirection(joined),
        dispatch::bound(this, [this, run, translation](Result<QStringList> result) {
            linesTranslated(run, translation, result);
        }));
}

void ScreenshotFlow::linesTranslated(const QUuid& run, const QUuid& translation,
                                     const Result<QStringList>& result) {
    if (requestID_ != run || translationID_ != translation) return;
    // Progress ends and the idle start is cleared even if the overlay has already gone.
    setInProgress(false);
    host_.clearIdleStart();
    if (!overlay_) return;
    if (!result.ok()) {
        showOverlayError(result.error().localizedDescription());
        return;
    }
    QStringList translations;
    const CapitalizationStyle style = host_.capitalization();
    const QStringList& sources = linesSent_;
    const TranslationDirection direction = translationDirection(sources.join(QLatin1Char('\n')));
    // Reply lines beyond the number sent are always repainted, because the index check against
    // sources fails for them.
    for (qsizetype index = 0; index < result.value().size(); ++index) {
        const QString& line = result.value()[index];
        // A line already in the target language that the service left alone stays as captured:
        // repainting the same words smaller looks broken.
        const bool leftAsCaptured = index < sources.size() && line == sources[index] &&
                                    translationDirection(sources[index]) != direction;
        // An empty translation marks a line to leave unpainted. For example, an English line
        // inside mostly Chinese text that the service returned unchanged stays as captured.
        translations << (leftAsCaptured ? QString() : applyCapitalization(line, style));
    }
    overlay_->updateLines(translations);
}

void ScreenshotFlow::cancelRun(const QUuid& run, const Restore& restore) {
    if (requestID_ != run) return;
    // The IDs are renewed first, so any callback set off by closing the session or overlay below
    // finds a mismatch.
    requestID_ = QUuid::createUuid();
    translationID_ = QUuid::createUuid();
    captureCall_.cancel();
    closeSession();
    closeOverlay();
    setInProgress(false);
    endScreenshotKeyMonitor();
    restoreWindows(restore);
}

void ScreenshotFlow::dismissRun(const QUuid& run, const Restore& restore) {
    if (requestID_ != run) return;
    requestID_ = QUuid::createUuid();
    translationID_ = QUuid::createUuid();
    // Retired without close(), since this is the overlay's own dismiss action.
    retire(std::move(overlay_));
    setInProgress(false);
    host_.clearIdleStart();
    endScreenshotKeyMonitor();
    restoreWindows(restore);
}

void ScreenshotFlow::endScreenshotKeyMonitor() {
    // Releasing the ScreenshotHotKey object first, then the in-app monitor. Clearing cancel_ makes
    // a later cancelScreenshot do nothing.
    escapeHotKey_.reset();
    if (keyMonitor_) keyMonitor_->stop();
    retire(std::move(keyMonitor_));
    cancel_ = nullptr;
}

void ScreenshotFlow::restoreWindows(const Restore& restore) {
    // A folded window takes precedence: its handle is shown instead of the main window.
    if (restore.folded) {
        host_.orderFrontFoldedHandle();
    } else if (restore.windowVisible) {
        host_.orderFrontMainWindow();
    }
    if (restore.settingsVisible) host_.orderFrontSettingsPanel();
    host_.clearIdleStart();
}

void ScreenshotFlow::setInProgress(bool inProgress) {
    // The host hears only real changes, so repeated false calls notify nothing.
    if (inProgress_ == inProgress) return;
    inProgress_ = inProgress;
    host_.screenshotInProgressDidChange(inProgress);
}

void ScreenshotFlow::showOverlayError(const QString& message) {
    if (overlay_) overlay_->update(message, false, true);
}

void ScreenshotFlow::closeSession() {
    if (!session_) return;
    // The member is emptied before close(), so any reentrant call during close finds no session.
    // The overlay below is handled the same way.
    std::unique_ptr<ScreenshotSelectionSession> session = std::move(session_);
    session->close();
    retire(std::move(session));
}

void ScreenshotFlow::closeOverlay() {
    if (!overlay_) return;
    std::unique_ptr<ScreenshotOverlayView> overlay = std::move(overlay_);
    overlay->close();
    retire(std::move(overlay));
}

}  // namespace pilo
