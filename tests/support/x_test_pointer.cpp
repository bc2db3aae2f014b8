/*
 * Drives the pointer and inspects windows, focus and grabs as a separate X client. Each injected
 * event and window change is followed by sync(), so the server has handled it before the test
 * checks its effect. Windows it creates are recorded and destroyed with the connection.
 * pointerIsGrabbed and keyboardIsGrabbed find out whether another client holds a grab by trying to
 * take an active grab themselves, releasing it at once when that succeeds.
 */
#include "support/x_test_pointer.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace pilo::test {

// Connects to $DISPLAY; if the connection fails, root_ stays XCB_NONE.
XTestPointer::XTestPointer() : connection_(xcb_connect(nullptr, nullptr)) {
    if (!isConnected()) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

// The windows are destroyed without a sync; under the default close-down mode, closing the
// connection also destroys every window this client created.
XTestPointer::~XTestPointer() {
    for (const xcb_window_t window : windows_) xcb_destroy_window(connection_, window);
    xcb_disconnect(connection_);
}

bool XTestPointer::isConnected() const {
    return xcb_connection_has_error(connection_) == 0;
}

// For motion, x and y are absolute root coordinates truncated to 16 bits; button events ignore
// them.
void XTestPointer::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    sync();
}

void XTestPointer::sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XTestPointer::moveTo(int x, int y) {
    fake(XCB_MOTION_NOTIFY, 0, x, y);
}

// A press acts at the current pointer position, so the coordinates are 0.
void XTestPointer::press(std::uint8_t button) {
    fake(XCB_BUTTON_PRESS, button, 0, 0);
}

void XTestPointer::release(std::uint8_t button) {
    fake(XCB_BUTTON_RELEASE, button, 0, 0);
}

// Creates and maps a window at root coordinates and returns it. An override-redirect window
// bypasses the window manager, so it keeps its place and gets no frame. The event mask asks for
// key presses, button presses and focus changes on this connection.
xcb_window_t XTestPointer::createWindow(int x, int y, int width, int height,
                                        bool overrideRedirect) {
    const xcb_window_t window = xcb_generate_id(connection_);
    windows_.push_back(window);
    // In the order of their value-mask bits.
    const std::uint32_t values[] = {
        0x808080, overrideRedirect ? 1u : 0u,
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window);
    sync();
    return window;
}

// With revert-to parent, focus passes to the parent if this window becomes unviewable.
void XTestPointer::focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    sync();
}

// XCB_NONE when the query fails.
xcb_window_t XTestPointer::focusedWindow() const {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t focused = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focused;
}

// The three queries are independent; one that fails leaves its fields as WindowState starts them.
XTestPointer::WindowState XTestPointer::state(xcb_window_t window) const {
    WindowState result;
    if (xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr)) {
        result.overrideRedirect = attributes->override_redirect != 0;
        result.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
    }
    if (xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)) {
        result.width = geometry->width;
        result.height = geometry->height;
        std::free(geometry);
    }
    // The position is the window's origin translated to root coordinates, so a framed window
    // reports where its client area sits on the screen.
    if (xcb_translate_coordinates_reply_t* translated = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)) {
        result.x = translated->dst_x;
        result.y = translated->dst_y;
        std::free(translated);
    }
    return result;
}

// Tries an active pointer grab on the root: AlreadyGrabbed means another client holds one. A
// success is undone at once, and other statuses such as frozen or not viewable count as not
// grabbed.
bool XTestPointer::pointerIsGrabbed() const {
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        sync();
    }
    std::free(reply);
    return grabbed;
}

// The same probe for the keyboard: only AlreadyGrabbed counts, and a grab it gets is released at
// once.
bool XTestPointer::keyboardIsGrabbed() const {
    xcb_grab_keyboard_reply_t* reply =
        xcb_grab_keyboard_reply(connection_,
                                xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        sync();
    }
    std::free(reply);
    return grabbed;
}

}  // namespace pilo::test
