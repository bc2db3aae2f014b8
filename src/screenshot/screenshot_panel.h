#pragma once

#include "platform/display_session.h"
#include "platform/geometry.h"

#include <QWidget>

#include <functional>

namespace pilo {

class Screens;

// A borderless window above everything, panels and docks of the desktop and full-screen windows
// included: it bypasses the window manager, so its frame is used exactly as given. Escape calls
// `dismiss`. Used for the selection over each display and for the result shown afterwards.
// Under Wayland, XWayland cannot put a window that bypasses the window manager above the
// desktop's panels: there the panel is managed, and one covering a whole display takes the
// full-screen state instead.
class ScreenshotPanel final : public QWidget {
  public:
    explicit ScreenshotPanel(const Screens& screens,
                             DisplaySession session = currentDisplaySession());

    // Global; never adjusted by anyone (under Wayland: a display's whole frame is full screen).
    void setFrame(const Rect& frame);
    Rect frame() const;

    // Fills the panel with the view; the panel owns it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }

    // A panel that does not accept the keyboard never takes the focus away from others.
    void setAcceptsKeyboardFocus(bool accepts);
    bool acceptsKeyboardFocus() const { return acceptsKeyboardFocus_; }

    std::function<void()> dismiss;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const Screens& screens_;
    DisplaySession session_;
    QWidget* content_ = nullptr;
    bool acceptsKeyboardFocus_ = true;
};

}  // namespace pilo
