#pragma once

#include "platform/desktop_input.h"

#include <QSize>

#include <map>
#include <memory>

namespace pilo {

class Screens;

// The desktop as the X server reports it: the pointer and its buttons from the server (so a
// press in another application counts), the desktop's animation setting from its XSETTINGS
// manager ("Gtk/EnableAnimations", published by GNOME and others; off when none answers), and
// the compositor from its _NET_WM_CM selection. Without an X display (offscreen) it answers from
// what the toolkit knows. Build it after the application object; main thread only.
class X11DesktopInput final : public DesktopInput {
  public:
    explicit X11DesktopInput(const Screens& screens);
    ~X11DesktopInput() override;
    X11DesktopInput(const X11DesktopInput&) = delete;
    X11DesktopInput& operator=(const X11DesktopInput&) = delete;

    PointerState pointer() const override;
    bool isActive(const QWindow* window) const override;
    bool isMinimized(const QWindow* window) const override;
    bool isInLiveResize(const QWindow* window) const override;
    bool applicationHidden() const override { return hidden_; }
    void setApplicationHidden(bool hidden) override { hidden_ = hidden; }
    bool reduceMotion() const override;
    bool compositing() const override;

  private:
    struct Server;
    // How a window looked when no button was held, and whether it changed size since.
    struct ResizeWatch {
        QSize sizeBeforePress;
        bool resized = false;
    };

    const Screens& screens_;
    std::unique_ptr<Server> server_;
    bool hidden_ = false;
    // Windows are only compared by address; a gone window's entry is harmless.
    mutable std::map<const QWindow*, ResizeWatch> resizes_;
};

}  // namespace pilo
