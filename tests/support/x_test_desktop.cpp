/*
 * Drives the test display as a separate X client over its own xcb connection. Pointer methods
 * inject motion and button events through XTEST, and each ends with sync(), so the server has
 * handled the event before the test looks for its effect. Helper windows are created on first use
 * and then reused: one titled ordinary window for showOtherWindow, and one override-redirect 1 × 1
 * window each to own the settings and compositor selections. managedFrame combines a window's
 * position and size with the window manager's frame extents to rebuild the outer frame rectangle.
 */
#include "support/x_test_desktop.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pilo::test {

// A null display name means $DISPLAY, which the test entry point sets when the private server
// started. On failure root_ stays XCB_NONE and isConnected() is false.
XTestDesktop::XTestDesktop() : connection_(xcb_connect(nullptr, nullptr)) {
    if (!isConnected()) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XTestDesktop::~XTestDesktop() {
    xcb_disconnect(connection_);
}

bool XTestDesktop::isConnected() const {
    return xcb_connection_has_error(connection_) == 0;
}

// GetInputFocus needs a reply, and the server answers requests in order. Waiting for it therefore
// means every earlier request on this connection has been processed; the reply itself is
// discarded.
void XTestDesktop::sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// only_if_exists is 0, so a missing atom is created; XCB_ATOM_NONE comes back only when the
// request fails.
xcb_atom_t XTestDesktop::atom(const char* name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

QRect XTestDesktop::managedFrame(xcb_window_t window) const {
    const auto free = [](void* reply) { std::free(reply); };
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(free)> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), free);
    // Translating (0, 0) to the root gives the client area's absolute position, because under a
    // reparenting manager the geometry's x and y are relative to the frame.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(free)> place(
        xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr),
        free);
    const xcb_atom_t extentsAtom = atom("_NET_FRAME_EXTENTS");
    std::unique_ptr<xcb_get_property_reply_t, decltype(free)> extents(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        free);
    // All three replies must exist and the extents must be exactly four 32-bit values (16 bytes),
    // else the rect is empty, as for a window the manager has not framed.
    if (!geometry || !place || !extents || xcb_get_property_value_length(extents.get()) != 16) {
        return {};
    }
    // Extents are ordered left, right, top, bottom. Example: a client at (100, 200) sized 300 ×
    // 150 with extents 1, 1, 20, 1 gives the frame (99, 180, 302, 171).
    const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    const int left = static_cast<int>(e[0]);
    const int right = static_cast<int>(e[1]);
    const int top = static_cast<int>(e[2]);
    const int bottom = static_cast<int>(e[3]);
    return {place->dst_x - left, place->dst_y - top, geometry->width + left + right,
            geometry->height + top + bottom};
}

// Coordinates are truncated to the 16 bits XTEST carries; with the root window as target they are
// absolute.
void XTestDesktop::moveTo(QPoint point) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        static_cast<std::int16_t>(point.x()), static_cast<std::int16_t>(point.y()),
                        0);
    sync();
}

// A button event acts at the current pointer position, so no window or coordinates are given.
void XTestDesktop::press(int button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XTestDesktop::release(int button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// Each step syncs, so the press lands at the point, and the release is sent only after the server
// has handled the press.
void XTestDesktop::click(QPoint point, int button) {
    moveTo(point);
    press(button);
    release(button);
}

// Creates the window but does not map it. The values follow the value-mask bit order, background
// pixel then override-redirect; the window manager leaves override-redirect windows alone.
xcb_window_t XTestDesktop::makeWindow(const QRect& geometry, bool overrideRedirect) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {0x00d0d0d0, overrideRedirect ? 1u : 0u};
    xcb_create_window(
        connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(geometry.x()),
        static_cast<std::int16_t>(geometry.y()), static_cast<std::uint16_t>(geometry.width()),
        static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    return window;
}

// Only the first call creates and maps the window; later calls return at once and ignore the new
// geometry. WM_NAME gives the manager a title for the frame.
void XTestDesktop::showOtherWindow(const QRect& geometry) {
    if (other_ != XCB_NONE) return;
    other_ = makeWindow(geometry, false);
    const char title[] = "another application";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, other_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(connection_, other_);
    sync();
}

// The data is set before the selection is taken, so a client that reacts to the new owner already
// finds it. The property's type is the same atom as its name, in 8-bit format.
void XTestDesktop::publishSettings(const QByteArray& data) {
    if (settingsOwner_ == XCB_NONE) settingsOwner_ = makeWindow(QRect(-10, -10, 1, 1), true);
    const xcb_atom_t property = atom("_XSETTINGS_SETTINGS");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, settingsOwner_, property, property, 8,
                        static_cast<std::uint32_t>(data.size()), data.constData());
    // Taking a selection it already owns keeps this window as owner, so a repeated call only
    // replaces the data.
    xcb_set_selection_owner(connection_, settingsOwner_, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    sync();
}

// The owner window stays, so publishSettings can take the selection again.
void XTestDesktop::withdrawSettings() {
    xcb_set_selection_owner(connection_, XCB_NONE, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    sync();
}

// With claim false the owner becomes none, giving the selection up while the window is kept for a
// later claim.
void XTestDesktop::claimCompositor(bool claim) {
    if (compositorOwner_ == XCB_NONE) compositorOwner_ = makeWindow(QRect(-10, -10, 1, 1), true);
    xcb_set_selection_owner(connection_, claim ? compositorOwner_ : XCB_NONE, atom("_NET_WM_CM_S0"),
                            XCB_CURRENT_TIME);
    sync();
}

}  // namespace pilo::test
