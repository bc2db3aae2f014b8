#pragma once

#include "screenshot/screenshot_selection_session.h"
#include "screenshot/screenshot_selection_surface.h"

#include <QObject>

#include <memory>
#include <vector>

namespace pilo {

class Screens;
class ScreenshotEventMonitor;
class ScreenshotPanel;
class ScreenshotSelectionView;

// The selection on the desktop: one panel per display, exactly over it and above everything,
// showing that display's frozen image. While shown, the panel under the pointer holds the
// keyboard and the pointer, so Escape and the mouse reach the selection whichever window had
// the focus, and every mouse and key event of the application goes to the session.
class ScreenshotSelectionPanels final : public ScreenshotSelectionSurface {
  public:
    explicit ScreenshotSelectionPanels(const Screens& screens);
    ~ScreenshotSelectionPanels() override;
    ScreenshotSelectionPanels(const ScreenshotSelectionPanels&) = delete;
    ScreenshotSelectionPanels& operator=(const ScreenshotSelectionPanels&) = delete;

    void show(ScreenshotSelectionSession& session) override;
    void close() override;
    void setSelection(const Rect& selection) override;
    Point pointerLocation() const override;

    // One per display, in display order; empty before `show`.
    std::vector<ScreenshotPanel*> panels() const;
    ScreenshotSelectionView* view(std::size_t display) const;
    // Whether the keyboard and the pointer are held now.
    bool holdsKeyboard() const { return keyboardGrabbed_; }
    bool holdsPointer() const { return pointerGrabbed_; }

  private:
    // Panels are dropped while their own events may still be on the stack (the session can end
    // inside one): they go once the event loop is back.
    struct DeleteLater {
        void operator()(QObject* object) const;
    };

    // Another client may hold them for a moment; tried again on each event until granted.
    void grabInput();
    void releaseInput();

    const Screens& screens_;
    std::vector<std::unique_ptr<ScreenshotPanel, DeleteLater>> panels_;
    std::unique_ptr<ScreenshotEventMonitor, DeleteLater> monitor_;
    ScreenshotPanel* keyPanel_ = nullptr;
    Rect selection_;
    bool shown_ = false;
    bool closed_ = false;
    bool keyboardGrabbed_ = false;
    bool pointerGrabbed_ = false;
};

// A session on panels over the displays: what the screenshot flow shows after capturing.
std::unique_ptr<ScreenshotSelectionSession> makeScreenshotSelectionSession(
    const Screens& screens, std::vector<ScreenshotDisplay> displays,
    std::vector<Rect> windowFrames);

}  // namespace pilo
