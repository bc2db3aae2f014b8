#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace pilo::test {

// Another X client on the test display: moves and presses the one pointer through XTEST, and can
// put up a window of its own and give it the input focus, as another application would.
class XTestPointer {
  public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    bool isConnected() const;

    // Each returns once the server has processed it.
    void moveTo(int x, int y);
    void press(std::uint8_t button = 1);
    void release(std::uint8_t button = 1);

    // A plain window of this client at root coordinates, mapped on top. An override-redirect one
    // bypasses the window manager, like a notification popping up.
    xcb_window_t createWindow(int x, int y, int width, int height, bool overrideRedirect = false);
    void focus(xcb_window_t window);
    xcb_window_t focusedWindow() const;

    struct WindowState {
        bool overrideRedirect = false;
        bool viewable = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // A window's attributes and its position on the root window.
    WindowState state(xcb_window_t window) const;
    // Whether some client holds an active grab of the pointer or the keyboard: then this client's
    // own grab is refused.
    bool pointerIsGrabbed() const;
    bool keyboardIsGrabbed() const;

  private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y);
    void sync() const;

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    std::vector<xcb_window_t> windows_;
};

}  // namespace pilo::test
