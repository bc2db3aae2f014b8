/*
 * Lists the X server's top-level windows front to back and turns them into frames in global
 * coordinates. windows opens a connection of its own on each call and interns the atoms it needs.
 * It takes the stacking order from _NET_CLIENT_LIST_STACKING when a running window manager keeps
 * one, else from the root's children, and pairs each client with its window below the root. It
 * then sends all per-window requests before reading any answer and builds one X11WindowFacts per
 * surviving window. visibleWindowFrames filters those facts through isOfferedWindow and maps each
 * frame with globalWindowFrame, keeping the order.
 */
#include "platform/linux/x11_window_list.h"

#include "platform/linux/xcb_handles.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pilo {

namespace {

// The smallest side, both in device pixels and in global units, that a window must have to be
// offered.
constexpr double kMinimumSide = 5;

template <typename T>
using XcbReply = xcb::Reply<T>;

using Connection = xcb::Connection;

// The smallest rectangle around both; an empty one does not count.
Rect united(const Rect& a, const Rect& b) {
    // Example: (0, 0, 10, 10) with (20, 5, 10, 10) gives (0, 0, 30, 15). Because an empty Rect is
    // ignored, globalWindowFrame can start from one and fold parts in without a special first
    // step.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const double left = std::min(a.minX(), b.minX());
    const double bottom = std::min(a.minY(), b.minY());
    return {left, bottom, std::max(a.maxX(), b.maxX()) - left,
            std::max(a.maxY(), b.maxY()) - bottom};
}

// Takes the floor of the low edges and the ceiling of the high ones, so every fraction is covered:
// (0.5, 1.2, 10, 10) becomes (0, 1, 11, 11).
Rect roundedOutwards(const Rect& rect) {
    const double left = std::floor(rect.minX());
    const double bottom = std::floor(rect.minY());
    return {left, bottom, std::ceil(rect.maxX()) - left, std::ceil(rect.maxY()) - bottom};
}

// Indexes both kAtomNames and Atoms, so the two must list names in the same order, with kAtomCount
// last. typeOf counts every index from kTypeToolbar through kTypeDnd as other, so a new window
// type must be placed inside or outside that run with care.
enum AtomIndex {
    kSupportingWmCheck,
    kClientListStacking,
    kWmPid,
    kWmState,
    kWindowType,
    kTypeNormal,
    kTypeDialog,
    kTypeDock,
    kTypeDesktop,
    kTypeToolbar,
    kTypeMenu,
    kTypeUtility,
    kTypeSplash,
    kTypeDropdownMenu,
    kTypePopupMenu,
    kTypeTooltip,
    kTypeNotification,
    kTypeCombo,
    kTypeDnd,
    kNetWmState,
    kStateAbove,
    kStateBelow,
    kStateHidden,
    kWindowOpacity,
    kGtkFrameExtents,
    kAtomCount,
};

constexpr std::array<const char*, kAtomCount> kAtomNames{
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_PID",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_OPACITY",
    "_GTK_FRAME_EXTENTS",
};

using Atoms = std::array<xcb_atom_t, kAtomCount>;

// Only atoms that exist: one that nobody created is on no window (it stays XCB_ATOM_NONE).
Atoms internAtoms(xcb_connection_t* connection) {
    // Sends every request before waiting for any reply, so all the names cost one round trip. A
    // failed reply also leaves its atom XCB_ATOM_NONE.
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies;
    for (int index = 0; index < kAtomCount; ++index) {
        cookies[index] =
            xcb_intern_atom(connection, 1, std::strlen(kAtomNames[index]), kAtomNames[index]);
    }
    Atoms atoms{};
    for (int index = 0; index < kAtomCount; ++index) {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[index], nullptr));
        atoms[index] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return atoms;
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type) {
    // Reads from offset 0 up to 4096 32-bit units without deleting the property. Only the cookie
    // is returned, so callers can send many requests before collecting the replies.
    return xcb_get_property(connection, 0, window, property, type, 0, 4096);
}

// The 32-bit values of a property of the expected type; none when it is not set.
std::optional<std::vector<quint32>> values32(xcb_connection_t* connection,
                                             xcb_get_property_cookie_t cookie) {
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    // A missing reply, an unset property (type NONE) or a format other than 32 all give nullopt.
    // The value length is in bytes, so dividing it by 4 counts the items.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// nullopt both for an unset property and for one set with no values.
std::optional<quint32> firstValue(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const auto values = values32(connection, cookie);
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

// Asks for zero bytes of any type, only to learn whether the property is set, at one round trip
// per call. An atom that does not exist cannot be set on any window, so it is answered without a
// request.
bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return false;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0),
        nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

// A window manager that has ended leaves its lists on the root; a running one keeps a check
// window that names itself.
bool windowManagerRuns(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t root) {
    if (atoms[kSupportingWmCheck] == XCB_ATOM_NONE) return false;
    const auto check = firstValue(
        connection, requestProperty(connection, root, atoms[kSupportingWmCheck], XCB_ATOM_WINDOW));
    if (!check) return false;
    // Example: the root names check window W, and W's own property names W again. A stale root
    // value naming a destroyed window gets no reply, so itself is nullopt and differs from check.
    const auto itself =
        firstValue(connection,
                   requestProperty(connection, *check, atoms[kSupportingWmCheck], XCB_ATOM_WINDOW));
    return itself == check;
}

// Children bottom to top; empty when the window is gone.
std::vector<xcb_window_t> children(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_window_t* parent = nullptr) {
    // The reply lists children bottom to top. When the query fails, for instance because the
    // window is gone, the result is empty and *parent is left untouched, so callers must preset
    // it.
    const XcbReply<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!reply) return {};
    if (parent != nullptr) *parent = reply->parent;
    const xcb_window_t* list = xcb_query_tree_children(reply.get());
    return {list, list + xcb_query_tree_children_length(reply.get())};
}

// The window manager's frame around a client: its ancestor just below the root.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t client) {
    // Climbs one parent per QueryTree until the parent is the root. A failed query leaves parent
    // NONE and returns the window reached so far. More than 16 levels give XCB_WINDOW_NONE, and
    // windows() then skips the client.
    xcb_window_t window = client;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_window_t parent = XCB_WINDOW_NONE;
        children(connection, window, &parent);
        if (parent == root || parent == XCB_WINDOW_NONE) return window;
        window = parent;
    }
    return XCB_WINDOW_NONE;
}

// Under a window manager without a stacking list the root's children are frames; the client
// inside carries WM_STATE. Without any window manager the child is the client itself.
xcb_window_t clientOf(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t topLevel) {
    // Searches breadth first, at most two levels below the top-level (children, then
    // grandchildren), and returns the first window with WM_STATE; each test costs a round trip.
    // Falls back to the top-level itself.
    if (hasProperty(connection, topLevel, atoms[kWmState])) return topLevel;
    std::vector<xcb_window_t> level = children(connection, topLevel);
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            if (hasProperty(connection, window, atoms[kWmState])) return window;
            const std::vector<xcb_window_t> below = children(connection, window);
            next.insert(next.end(), below.begin(), below.end());
        }
        level = std::move(next);
    }
    return topLevel;
}

X11WindowFacts::Type typeOf(const Atoms& atoms, const std::optional<std::vector<quint32>>& types) {
    // A window without a type property counts as normal, and so does one whose list holds no type
    // this code knows.
    if (!types) return X11WindowFacts::Type::normal;
    // In the window's order of preference; the first one known decides.
    for (const quint32 type : *types) {
        if (type == XCB_ATOM_NONE) continue;
        if (type == atoms[kTypeNormal]) return X11WindowFacts::Type::normal;
        if (type == atoms[kTypeDialog]) return X11WindowFacts::Type::dialog;
        if (type == atoms[kTypeDock]) return X11WindowFacts::Type::dock;
        if (type == atoms[kTypeDesktop]) return X11WindowFacts::Type::desktop;
        // Toolbars, menus, tooltips and the rest of that index run all count as other.
        for (int other = kTypeToolbar; other <= kTypeDnd; ++other) {
            if (type == atoms[other]) return X11WindowFacts::Type::other;
        }
    }
    return X11WindowFacts::Type::normal;
}

// The requests for one window, sent together so that their answers come in one round trip.
struct WindowRequests {
    // The client is asked for its pid, type, state, shadow extents and opacity. The top-level
    // gives the geometry. Both are asked for map state and opacity.
    xcb_window_t client;
    xcb_window_t topLevel;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_window_attributes_cookie_t clientAttributes;
    xcb_get_window_attributes_cookie_t topAttributes;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t clientOpacity;
    xcb_get_property_cookie_t topOpacity;
    xcb_get_property_cookie_t shadow;
};

}  // namespace

// A window is offered only when all of these hold: it is viewable and not hidden; it is a normal
// or dialog window kept neither above nor below; it belongs to another process; it is not fully
// transparent; and it is at least kMinimumSide each way. A window without a pid or opacity
// property passes those two tests, since each comparison fails only on an equal value.
bool isOfferedWindow(const X11WindowFacts& window, quint32 ownProcessId) {
    const bool normalLevel = (window.type == X11WindowFacts::Type::normal ||
                              window.type == X11WindowFacts::Type::dialog) &&
                             !window.above && !window.below;
    return window.viewable && !window.hidden && normalLevel &&
           window.processId != std::optional<quint32>(ownProcessId) &&
           window.opacity != std::optional<quint32>(0) && window.frame.width() >= kMinimumSide &&
           window.frame.height() >= kMinimumSide;
}

QRect frameWithoutShadow(const QRect& frame, const std::vector<quint32>& extents) {
    // The extents are read as left, right, top and bottom, in the order the adjusted call uses
    // them; with fewer than four values the frame is kept. Example: frame (100, 100, 400, 300)
    // with extents 20, 20, 10, 30 gives (120, 110, 360, 260).
    if (extents.size() < 4) return frame;
    // Larger than any screen: a broken property, which must not wrap round into a negative side.
    const auto side = [](quint32 value) {
        return static_cast<int>(std::min<quint32>(value, 1 << 16));
    };
    const QRect inner =
        frame.adjusted(side(extents[0]), side(extents[2]), -side(extents[1]), -side(extents[3]));
    // Extents larger than the frame collapse to a zero size at the inner corner, which
    // isOfferedWindow then rejects.
    if (inner.width() <= 0 || inner.height() <= 0) return QRect(inner.topLeft(), QSize(0, 0));
    return inner;
}

// Cuts the device-pixel frame into its part on each screen and brings each part back to global
// units. A screen's corner stays as given while its size is multiplied by its scale, as in
// x11DeviceRect; a missing or nonpositive scale counts as 1. Example: a flipped screen at (1920,
// 0) of 1280 × 720 at scale 2 covers (1920, 0, 2560, 1440) in pixels, and frame (2020, 100, 400,
// 200) maps to (1970, 50, 200, 100).
std::optional<Rect> globalWindowFrame(const QRect& frame, double primaryTop,
                                      const std::vector<Rect>& screens,
                                      const std::vector<double>& scales) {
    const Rect device(frame.x(), frame.y(), frame.width(), frame.height());
    Rect onScreens;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        const double scale = index < scales.size() && scales[index] > 0 ? scales[index] : 1;
        // flippedRect with primaryTop takes the screen into the frame's coordinates here and takes
        // each part back at the end.
        const Rect points = flippedRect(screens[index], primaryTop);
        const Rect pixels(points.origin, {points.width() * scale, points.height() * scale});
        const Rect part = device.intersected(pixels);
        if (part.isEmpty()) continue;
        const Rect partInPoints(points.minX() + (part.minX() - pixels.minX()) / scale,
                                points.minY() + (part.minY() - pixels.minY()) / scale,
                                part.width() / scale, part.height() / scale);
        onScreens = united(onScreens, flippedRect(partInPoints, primaryTop));
    }
    // Fewer than kMinimumSide units in either direction after clipping gives nullopt, as for a
    // window that is nearly all off screen or on no screen. The negation also catches NaN.
    if (!(onScreens.width() >= kMinimumSide && onScreens.height() >= kMinimumSide)) {
        return std::nullopt;
    }
    return roundedOutwards(onScreens);
}

// Keeps the input order, so the result is front to back as well. Windows that are not offered, or
// that have no sizeable part on any screen, are left out.
std::vector<Rect> offeredWindowFrames(const std::vector<X11WindowFacts>& frontToBack,
                                      quint32 ownProcessId, double primaryTop,
                                      const std::vector<Rect>& screens,
                                      const std::vector<double>& scales) {
    std::vector<Rect> frames;
    for (const X11WindowFacts& window : frontToBack) {
        if (!isOfferedWindow(window, ownProcessId)) continue;
        if (const auto frame = globalWindowFrame(window.frame, primaryTop, screens, scales)) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

X11WindowList::X11WindowList(QByteArray displayName) : displayName_(std::move(displayName)) {}

std::vector<Rect> X11WindowList::visibleWindowFrames(double primaryTop,
                                                     const std::vector<Rect>& screens,
                                                     const std::vector<double>& scales) {
    // Passing this process's pid keeps its own windows out of the list.
    return offeredWindowFrames(windows(), static_cast<quint32>(::getpid()), primaryTop, screens,
                               scales);
}

// Opens the connection per call, so the list shows the server at that moment. A failed connect or
// a missing screen gives an empty list.
std::vector<X11WindowFacts> X11WindowList::windows() const {
    int screenNumber = 0;
    const Connection owned(
        xcb_connect(displayName_.isEmpty() ? nullptr : displayName_.constData(), &screenNumber));
    xcb_connection_t* connection = owned.get();
    if (xcb_connection_has_error(connection)) return {};
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen number that xcb_connect reported; a number past the last screen gives an
    // empty list.
    for (int skip = 0; skip < screenNumber && roots.rem; ++skip) xcb_screen_next(&roots);
    if (!roots.rem) return {};
    const xcb_window_t root = roots.data->root;
    const Atoms atoms = internAtoms(connection);

    // Pairs of client and top-level window, front-most first.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> stack;
    std::optional<std::vector<quint32>> clients;
    // The stacking list is read only when a manager is confirmed running; otherwise the root's
    // children are read below.
    if (atoms[kClientListStacking] != XCB_ATOM_NONE && windowManagerRuns(connection, atoms, root)) {
        clients = values32(connection, requestProperty(connection, root, atoms[kClientListStacking],
                                                       XCB_ATOM_WINDOW));
    }
    if (clients) {
        // Bottom to top.
        for (auto it = clients->rbegin(); it != clients->rend(); ++it) {
            // Walked from the end, so stack comes out front-most first. A client whose top-level
            // is not found within 16 levels is left out.
            const xcb_window_t topLevel = topLevelOf(connection, root, *it);
            if (topLevel != XCB_WINDOW_NONE) stack.emplace_back(*it, topLevel);
        }
    } else {
        // Without the list, the root's children, reversed, give front-most first. Each kept child
        // is paired with the client found inside it.
        const std::vector<xcb_window_t> topLevels = children(connection, root);
        for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
            const XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, *it), nullptr));
            // Menus, tooltips and other helpers bypass the window manager; input-only windows
            // show nothing.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->override_redirect ||
                attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
                continue;
            }
            stack.emplace_back(clientOf(connection, atoms, *it), *it);
        }
    }

    std::vector<WindowRequests> requests;
    requests.reserve(stack.size());
    // Sends every request for every window before reading any reply, so the whole list costs about
    // one round trip instead of nine per window.
    for (const auto& [client, topLevel] : stack) {
        requests.push_back({
            client,
            topLevel,
            xcb_get_geometry(connection, topLevel),
            xcb_get_window_attributes(connection, client),
            xcb_get_window_attributes(connection, topLevel),
            requestProperty(connection, client, atoms[kWmPid], XCB_ATOM_CARDINAL),
            requestProperty(connection, client, atoms[kWindowType], XCB_ATOM_ATOM),
            requestProperty(connection, client, atoms[kNetWmState], XCB_ATOM_ATOM),
            requestProperty(connection, client, atoms[kWindowOpacity], XCB_ATOM_CARDINAL),
            requestProperty(connection, topLevel, atoms[kWindowOpacity], XCB_ATOM_CARDINAL),
            requestProperty(connection, client, atoms[kGtkFrameExtents], XCB_ATOM_CARDINAL),
        });
    }

    std::vector<X11WindowFacts> windows;
    windows.reserve(requests.size());
    // Replies are collected in the order the requests were sent.
    for (const WindowRequests& request : requests) {
        // Every reply is taken before the check for a vanished window below, so each sent request
        // has its reply read.
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, request.geometry, nullptr));
        const XcbReply<xcb_get_window_attributes_reply_t> clientAttributes(
            xcb_get_window_attributes_reply(connection, request.clientAttributes, nullptr));
        const XcbReply<xcb_get_window_attributes_reply_t> topAttributes(
            xcb_get_window_attributes_reply(connection, request.topAttributes, nullptr));
        const std::optional<quint32> pid = firstValue(connection, request.pid);
        const auto types = values32(connection, request.type);
        const auto states = values32(connection, request.state);
        const std::optional<quint32> clientOpacity = firstValue(connection, request.clientOpacity);
        const std::optional<quint32> topOpacity = firstValue(connection, request.topOpacity);
        const auto shadow = values32(connection, request.shadow);
        // Gone since the list was read.
        if (!geometry || !clientAttributes || !topAttributes) continue;

        // The geometry is the top-level's, and the top-level is a child of the root, so its
        // position is in root coordinates; the client's _GTK_FRAME_EXTENTS shadow is cut from it.
        // Example: 400 × 300 with a 1-pixel border becomes 402 × 302 before the shadow is cut.
        X11WindowFacts facts;
        // The position is the outer corner; the size leaves out the border on both sides.
        facts.frame = frameWithoutShadow(
            QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                  geometry->height + 2 * geometry->border_width),
            shadow.value_or(std::vector<quint32>()));
        // Viewable only when both the client and its top-level are.
        facts.viewable = clientAttributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                         topAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
        facts.processId = pid;
        facts.type = typeOf(atoms, types);
        // Without a _NET_WM_STATE list, the above, below and hidden flags keep the values
        // X11WindowFacts starts with.
        if (states) {
            // An atom that does not exist counts as absent, so NONE entries in the list never
            // match it.
            const auto has = [&](int atom) {
                return atoms[atom] != XCB_ATOM_NONE &&
                       std::find(states->begin(), states->end(), atoms[atom]) != states->end();
            };
            facts.above = has(kStateAbove);
            facts.below = has(kStateBelow);
            facts.hidden = has(kStateHidden);
        }
        // Window managers copy the client's opacity to the frame, where compositors read it.
        if (clientOpacity == 0u || topOpacity == 0u) {
            // Zero on either window makes the window fully transparent.
            facts.opacity = 0;
        } else {
            // With neither value zero, the client's wins, then the frame's. With neither set, the
            // opacity stays unset, which isOfferedWindow lets pass.
            facts.opacity = clientOpacity ? clientOpacity : topOpacity;
        }
        windows.push_back(facts);
    }
    return windows;
}

}  // namespace pilo
