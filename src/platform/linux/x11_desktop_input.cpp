/*
 * Answers desktop questions from the X server over the connection the Qt application already
 * holds: the pointer's place and buttons, the XSETTINGS animation switch, and whether a compositor
 * owns its selection. Server::open finds the connection, the root window and the needed atoms
 * once, at construction. Without an X connection, the pointer comes from Qt's own state and the
 * other answers are false. Pointer positions are turned from device pixels into Qt's logical
 * global coordinates before Screens maps them. Live-resize detection keeps a record per window
 * between calls.
 */
#include "platform/linux/x11_desktop_input.h"

#include "platform/linux/xcb_handles.h"
#include "platform/linux/xsettings.h"
#include "platform/screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pilo {

namespace {

template <typename T>
using XcbReply = xcb::Reply<T>;

// Null when the application is not a QGuiApplication or is not running on the xcb platform.
xcb_connection_t* applicationConnection() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Asks for the atom of a name, creating it if it does not exist yet; XCB_ATOM_NONE when the
// request fails.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// XCB_NONE when nobody owns the selection or the request fails; a NONE atom skips the round trip.
xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE) return XCB_NONE;
    const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply ? reply->owner : XCB_NONE;
}

// The server reports device pixels; the toolkit's global coordinates keep each screen's origin
// and divide distances from it by the screen's pixel ratio.
QPoint logicalFromDevice(QPoint device) {
    // Example: a screen at logical (1920,0), 1280x720, ratio 2 covers device (1920,0) to
    // (4479,1439). Device point (2920,400) becomes (1920,0) + (1000,400)/2 = (2420,200).
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect native(logical.topLeft(), logical.size() * ratio);
        if (native.contains(device)) {
            return logical.topLeft() + (device - logical.topLeft()) / ratio;
        }
    }
    // A point on no screen passes through unchanged.
    return device;
}

}  // namespace

// The X connection the toolkit already keeps, the root window of its screen and the names the
// questions need, looked up once.
struct X11DesktopInput::Server {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    xcb_atom_t settingsSelection = XCB_ATOM_NONE;
    xcb_atom_t settingsProperty = XCB_ATOM_NONE;

    // Null when there is no X connection or no screen, which sends every question to its fallback.
    static std::unique_ptr<Server> open() {
        xcb_connection_t* connection = applicationConnection();
        if (connection == nullptr) return nullptr;
        int screenNumber = 0;
        char* host = nullptr;
        int display = 0;
        // A null name makes the parse read DISPLAY; if parsing fails, screen 0 is used. The host
        // string is allocated by the call and freed here.
        if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
        std::free(host);
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // A screen number beyond the last screen stops on the last one. For example, screen 3 on a
        // two-screen server ends on screen 1.
        for (int i = 0; i < screenNumber && roots.rem > 1; ++i) xcb_screen_next(&roots);
        if (roots.rem == 0) return nullptr;
        auto server = std::make_unique<Server>();
        server->connection = connection;
        server->root = roots.data->root;
        // The selection names carry the screen number, as in _NET_WM_CM_S0 for screen 0.
        const QByteArray number = QByteArray::number(screenNumber);
        server->compositorSelection = internAtom(connection, "_NET_WM_CM_S" + number);
        server->settingsSelection = internAtom(connection, "_XSETTINGS_S" + number);
        server->settingsProperty = internAtom(connection, "_XSETTINGS_SETTINGS");
        return server;
    }
};

X11DesktopInput::X11DesktopInput(const Screens& screens)
    : screens_(screens), server_(Server::open()) {}

X11DesktopInput::~X11DesktopInput() = default;

PointerState X11DesktopInput::pointer() const {
    // Qt's button state covers only this application's windows, so presses elsewhere go unseen
    // here.
    if (!server_) {
        return {screens_.fromNative(QCursor::pos()),
                QGuiApplication::mouseButtons() != Qt::NoButton};
    }
    // One round trip gives both the place and the buttons.
    const XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        server_->connection, xcb_query_pointer(server_->connection, server_->root), nullptr));
    if (!reply) return {};
    // Only buttons 1 to 3 count as held; wheel buttons 4 and 5 do not.
    constexpr std::uint16_t kButtons =
        XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    // Root coordinates are device pixels, converted to logical ones first.
    return {screens_.fromNative(logicalFromDevice(QPoint(reply->root_x, reply->root_y))),
            (reply->mask & kButtons) != 0};
}

bool X11DesktopInput::isActive(const QWindow* window) const {
    return window != nullptr && window->isActive();
}

bool X11DesktopInput::isMinimized(const QWindow* window) const {
    return window != nullptr && window->windowStates().testFlag(Qt::WindowMinimized);
}

bool X11DesktopInput::isInLiveResize(const QWindow* window) const {
    if (window == nullptr) return false;
    // The window manager resizes a window while the user holds a button on its frame, and tells
    // nobody it does: a size change during a press is such a resize.
    ResizeWatch& watch =
        resizes_.try_emplace(window, ResizeWatch{window->size(), false}).first->second;
    // With no button down the record is refreshed, so the next press compares against the size
    // just before it.
    if (!pointer().buttonsDown) {
        watch = {window->size(), false};
        return false;
    }
    // Once set, resized stays true until the buttons come up. A window dragged from 800x600 to
    // 900x600 and back still reports true until release.
    if (window->size() != watch.sizeBeforePress) watch.resized = true;
    return watch.resized;
}

// Reduced motion means only that the XSETTINGS manager publishes Gtk/EnableAnimations as 0. A
// missing manager, a failed read or an absent setting all answer false.
bool X11DesktopInput::reduceMotion() const {
    if (!server_) return false;
    const xcb_window_t manager = selectionOwner(server_->connection, server_->settingsSelection);
    if (manager == XCB_NONE) return false;
    // Reads up to 64 Ki 32-bit units (256 KiB) of the property, accepting only the type named by
    // the property's own atom.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        server_->connection,
        xcb_get_property(server_->connection, 0, manager, server_->settingsProperty,
                         server_->settingsProperty, 0, 64 * 1024),
        nullptr));
    // The settings are a byte stream, so only the 8-bit format is parsed.
    if (!reply || reply->format != 8) return false;
    const QByteArrayView data(static_cast<const char*>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()));
    const std::optional<qint32> animations =
        xsettingsInteger(data, QByteArrayView("Gtk/EnableAnimations"));
    return animations.has_value() && *animations == 0;
}

// A compositor is running while some client owns this screen's compositor selection.
bool X11DesktopInput::compositing() const {
    if (!server_) return false;
    return selectionOwner(server_->connection, server_->compositorSelection) != XCB_NONE;
}

}  // namespace pilo
