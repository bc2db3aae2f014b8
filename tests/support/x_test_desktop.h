#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

namespace pilo::test {

// Another X client on the test display: moves the pointer and presses its buttons through the
// XTEST extension, shows a window of "another application", and can play the desktop's
// settings manager and compositor by owning their selections.
class XTestDesktop {
  public:
    XTestDesktop();
    ~XTestDesktop();
    XTestDesktop(const XTestDesktop&) = delete;
    XTestDesktop& operator=(const XTestDesktop&) = delete;

    bool isConnected() const;

    // Native (top-left, device pixel) coordinates of the root window.
    void moveTo(QPoint point);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint point, int button = 1);

    // A plain window of this client, mapped; the window manager frames and focuses it on a
    // click.
    void showOtherWindow(const QRect& geometry);

    // Owns _XSETTINGS_S0 with the given _XSETTINGS_SETTINGS data, or gives it up.
    void publishSettings(const QByteArray& data);
    void withdrawSettings();
    // Owns _NET_WM_CM_S0, as a running compositor does, or gives it up.
    void claimCompositor(bool claim);

    // A window's frame as the window manager keeps it: the window's place on the root window
    // grown by the _NET_FRAME_EXTENTS the manager announces. Empty when unknown.
    QRect managedFrame(xcb_window_t window) const;

    // Returns once the server has processed every request sent so far.
    void sync() const;

  private:
    xcb_atom_t atom(const char* name) const;
    xcb_window_t makeWindow(const QRect& geometry, bool overrideRedirect);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t other_ = XCB_NONE;
    xcb_window_t settingsOwner_ = XCB_NONE;
    xcb_window_t compositorOwner_ = XCB_NONE;
};

}  // namespace pilo::test
