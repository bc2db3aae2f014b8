/*
 * Puts one panel over each display of a selection session, each holding a view of that display's
 * frozen image, and sends the user's input to the session. Panel dismiss actions and the event
 * monitor's cancel call session.cancel, the monitor's handle forwards mouse events, and its input
 * callback retries the grab. show builds everything once, raises all panels, picks the panel under
 * the pointer as the key panel and grabs the keyboard and pointer on its window. close stops the
 * monitor, releases the grab and hides the panels, which are kept until destruction. setSelection
 * copies the global rectangle into every view.
 */
#include "screenshot/screenshot_selection_panels.h"

#include "platform/screens.h"
#include "screenshot/screenshot_event_monitor.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_selection_view.h"

#include <QCursor>
#include <QWindow>

namespace pilo {

// Used as the unique_ptr deleter, so dropping a panel or the monitor only schedules its deletion
// on the event loop.
void ScreenshotSelectionPanels::DeleteLater::operator()(QObject* object) const {
    object->deleteLater();
}

ScreenshotSelectionPanels::ScreenshotSelectionPanels(const Screens& screens) : screens_(screens) {}

ScreenshotSelectionPanels::~ScreenshotSelectionPanels() {
    // Stops the monitor and releases the grab before the deleters hand the panels and monitor to
    // the event loop.
    close();
}

void ScreenshotSelectionPanels::show(ScreenshotSelectionSession& session) {
    // A second show is ignored, so the panels are built at most once per surface.
    if (shown_) return;
    shown_ = true;
    for (const ScreenshotDisplay& display : session.displays()) {
        std::unique_ptr<ScreenshotPanel, DeleteLater> panel(new ScreenshotPanel(screens_));
        panel->setFrame(display.frame);
        panel->setCursor(Qt::CrossCursor);
        auto* view = new ScreenshotSelectionView(screens_, display.frame, display.image);
        // A new view starts with the current selection, so a setSelection made before show is
        // already painted.
        view->setGlobalSelection(selection_);
        panel->setContentView(view);
        // Captures the session by reference; close clears dismiss so a hidden panel no longer
        // calls into it.
        panel->dismiss = [&session] { session.cancel(); };
        panels_.push_back(std::move(panel));
    }
    // Created even when there are no displays, so Escape and the right button still reach the
    // session.
    monitor_.reset(new ScreenshotEventMonitor(
        screens_, {.handle = [&session](ScreenshotSelectionEvent event,
                                        Point point) { session.handle(event, point); },
                   .cancel = [&session] { session.cancel(); },
                   .input = [this] { grabInput(); }}));
    // With no panels there is no key panel, and grabInput returns early on a null keyPanel_.
    if (panels_.empty()) return;

    for (const auto& panel : panels_) {
        panel->show();
        panel->raise();
    }
    const Point pointer = pointerLocation();
    // Falls back to the first panel when the pointer lies over none of them, for example in a gap
    // between displays.
    keyPanel_ = panels_.front().get();
    for (const auto& panel : panels_) {
        if (panel->frame().contains(pointer)) {
            keyPanel_ = panel.get();
            break;
        }
    }
    // Raised again after all the others so the key panel is on top and its view takes the keyboard
    // focus.
    keyPanel_->raise();
    keyPanel_->activateWindow();
    keyPanel_->contentView()->setFocus(Qt::OtherFocusReason);
    grabInput();
}

void ScreenshotSelectionPanels::close() {
    // Does nothing before show, and a second call does nothing.
    if (!shown_ || closed_) return;
    closed_ = true;
    if (monitor_) monitor_->stop();
    // Dropped after stop; the deleter defers the deletion, since close can run inside one of the
    // monitor's own callbacks.
    monitor_.reset();
    releaseInput();
    for (const auto& panel : panels_) {
        // Cleared before hiding so no dismiss reaches the session after close.
        panel->dismiss = nullptr;
        panel->hide();
    }
}

void ScreenshotSelectionPanels::setSelection(const Rect& selection) {
    selection_ = selection;
    // Indices match panels_ one to one, so view(index) is never null here.
    for (std::size_t index = 0; index < panels_.size(); ++index) {
        view(index)->setGlobalSelection(selection);
    }
}

Point ScreenshotSelectionPanels::pointerLocation() const {
    return screenshotPointerPoint(screens_, QCursor::pos());
}

std::vector<ScreenshotPanel*> ScreenshotSelectionPanels::panels() const {
    std::vector<ScreenshotPanel*> result;
    for (const auto& panel : panels_) result.push_back(panel.get());
    return result;
}

ScreenshotSelectionView* ScreenshotSelectionPanels::view(std::size_t display) const {
    if (display >= panels_.size()) return nullptr;
    // show always sets a ScreenshotSelectionView as the content view, which this static_cast
    // relies on.
    return static_cast<ScreenshotSelectionView*>(panels_[display]->contentView());
}

void ScreenshotSelectionPanels::grabInput() {
    if (closed_ || keyPanel_ == nullptr) return;
    QWindow* window = keyPanel_->windowHandle();
    if (window == nullptr) return;
    // Each flag stays false until the window grants that grab, so the monitor's input callback
    // retries only what is still missing.
    if (!keyboardGrabbed_) keyboardGrabbed_ = window->setKeyboardGrabEnabled(true);
    if (!pointerGrabbed_) pointerGrabbed_ = window->setMouseGrabEnabled(true);
}

void ScreenshotSelectionPanels::releaseInput() {
    QWindow* window = keyPanel_ != nullptr ? keyPanel_->windowHandle() : nullptr;
    if (window != nullptr) {
        // Only grabs that were granted are given back.
        if (keyboardGrabbed_) window->setKeyboardGrabEnabled(false);
        if (pointerGrabbed_) window->setMouseGrabEnabled(false);
    }
    keyboardGrabbed_ = false;
    pointerGrabbed_ = false;
}

std::unique_ptr<ScreenshotSelectionSession> makeScreenshotSelectionSession(
    const Screens& screens, std::vector<ScreenshotDisplay> displays,
    std::vector<Rect> windowFrames) {
    // The session owns the panels as its surface.
    return std::make_unique<ScreenshotSelectionSession>(
        std::move(displays), std::move(windowFrames),
        std::make_unique<ScreenshotSelectionPanels>(screens));
}

}  // namespace pilo
