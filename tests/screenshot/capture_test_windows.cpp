// Shows plain X11 windows for the screenshot tests, as another application would: one window per
// argument "x,y,width,height,RRGGBB[,option...]", each drawn by the server in its background
// colour. Options: "blocks" (the top-left quarter red, top-right green, bottom-left blue),
// "type=dock|desktop|dialog|utility", "above", "opacity=N", "override" (bypasses the window
// manager), "undecorated" (asks the window manager for no frame), "shadow=L:R:T:B" (a shadow band
// drawn by the window itself, as client-side decorations announce it), "unmapped". Prints "window
// <id>" per window and "ready" once every mapped window is on screen; then "raise <index>" on
// standard input raises a window; end of input ends the program.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// xcb replies are allocated with malloc and must be released with free, which this deleter does
// when a Reply goes out of scope.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// One window as asked on the command line; opacity stays -1 unless given, and an empty shadow or
// type means the property is not set.
struct Asked {
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t colour = 0;
    bool blocks = false, above = false, override = false, unmapped = false;
    bool undecorated = false;
    std::string type;
    long opacity = -1;
    std::vector<uint32_t> shadow;
};

Asked parse(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    // Fewer than the five required fields ends the program with status 2 before any window is
    // made.
    if (parts.size() < 5) {
        std::cerr << "bad window: " << text << "\n";
        std::exit(2);
    }
    Asked asked;
    asked.x = std::stoi(parts[0]);
    asked.y = std::stoi(parts[1]);
    asked.width = std::stoi(parts[2]);
    asked.height = std::stoi(parts[3]);
    // Read as hexadecimal and used directly as the background pixel, so "ff0000" gives 0xff0000.
    asked.colour = static_cast<uint32_t>(std::stoul(parts[4], nullptr, 16));
    // Options follow the five fields in any order; an unknown option is ignored.
    for (std::size_t index = 5; index < parts.size(); ++index) {
        const std::string& option = parts[index];
        if (option == "blocks")
            asked.blocks = true;
        else if (option == "above")
            asked.above = true;
        else if (option == "override")
            asked.override = true;
        else if (option == "unmapped")
            asked.unmapped = true;
        else if (option == "undecorated")
            asked.undecorated = true;
        else if (option.rfind("shadow=", 0) == 0) {
            // Skips "shadow=" and keeps every colon-separated number, so "shadow=10:10:5:20" gives
            // {10, 10, 5, 20}; the count becomes the property's length.
            std::stringstream sides(option.substr(7));
            for (std::string side; std::getline(sides, side, ':');) {
                asked.shadow.push_back(static_cast<uint32_t>(std::stoul(side)));
            }
        } else if (option.rfind("type=", 0) == 0)
            asked.type = option.substr(5);
        else if (option.rfind("opacity=", 0) == 0)
            asked.opacity = std::stol(option.substr(8));
    }
    return asked;
}

// Interns the atom by name, creating it if needed because only_if_exists is 0; a failed reply
// yields XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Replaces the named property with one 32-bit CARDINAL.
void setCardinal(xcb_connection_t* c, xcb_window_t window, const std::string& name,
                 uint32_t value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, name), XCB_ATOM_CARDINAL, 32, 1,
                        &value);
}

// Replaces the named property with a single atom, interned from value.
void setAtom(xcb_connection_t* c, xcb_window_t window, const std::string& name,
             const std::string& value) {
    const xcb_atom_t data = atom(c, value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, name), XCB_ATOM_ATOM, 32, 1,
                        &data);
}

// Creates an unmapped, borderless child of parent painted in colour by the server; the caller maps
// it.
xcb_window_t child(xcb_connection_t* c, xcb_window_t parent, const xcb_screen_t* screen, int x,
                   int y, int width, int height, uint32_t colour) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {colour};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    return window;
}

// Asks the server for each window's map state and returns false at the first one not yet viewable,
// or at one whose reply fails.
bool allViewable(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    for (const xcb_window_t window : windows) {
        const Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!reply || reply->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // With a null display name xcb uses the DISPLAY environment variable; a failed connection is
    // still returned, so the error is checked instead of a null pointer.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::cerr << "no display\n";
        return 1;
    }
    // Uses the first screen of the setup for the root window and visual.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<xcb_window_t> windows;
    std::vector<xcb_window_t> mapped;
    for (int index = 1; index < argc; ++index) {
        const Asked asked = parse(argv[index]);
        const xcb_window_t window = xcb_generate_id(c);
        // xcb takes the values in the order of the mask bits, so the background pixel comes before
        // override-redirect.
        const uint32_t values[] = {asked.colour, asked.override ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, asked.x, asked.y,
                          asked.width, asked.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        // The asked position and size, so that a window manager keeps them.
        uint32_t hints[18] = {};
        // ICCCM WM_SIZE_HINTS is 18 32-bit fields; after the flags, fields 1 to 4 carry x, y,
        // width and height.
        hints[0] = 1 | 2;  // USPosition | USSize
        hints[1] = asked.x;
        hints[2] = asked.y;
        hints[3] = asked.width;
        hints[4] = asked.height;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        // Windows are named by their zero-based argument position, the same index "raise" uses.
        const std::string name = "capture test window " + std::to_string(index - 1);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            name.size(), name.c_str());
        // Sets _NET_WM_PID to this process's id.
        setCardinal(c, window, "_NET_WM_PID", static_cast<uint32_t>(getpid()));
        if (!asked.type.empty()) {
            std::string type = asked.type;
            // "dock" becomes "_NET_WM_WINDOW_TYPE_DOCK", matching the upper-case EWMH type names.
            for (char& letter : type) letter = static_cast<char>(std::toupper(letter));
            setAtom(c, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_" + type);
        }
        if (asked.undecorated) {
            // Motif hints: decorations given, and none.
            const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
            const uint32_t motifHints[5] = {2, 0, 0, 0, 0};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, motifHints);
        }
        if (!asked.shadow.empty()) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_GTK_FRAME_EXTENTS"),
                                XCB_ATOM_CARDINAL, 32, asked.shadow.size(), asked.shadow.data());
        }
        if (asked.above) setAtom(c, window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
        if (asked.opacity >= 0) {
            // The number is stored unchanged; under EWMH, 0xffffffff is fully opaque.
            setCardinal(c, window, "_NET_WM_WINDOW_OPACITY", static_cast<uint32_t>(asked.opacity));
        }
        if (asked.blocks) {
            // For an odd width such as 101, w is 50 and the right block takes 51, so together they
            // cover the width; the bottom-right quarter keeps the window's own colour.
            const int w = asked.width / 2, h = asked.height / 2;
            child(c, window, screen, 0, 0, w, h, 0xff0000);
            child(c, window, screen, w, 0, asked.width - w, h, 0x00ff00);
            child(c, window, screen, 0, h, w, asked.height - h, 0x0000ff);
            // Maps the three blocks now, so they appear together with their parent when it is
            // mapped.
            xcb_map_subwindows(c, window);
        }
        if (!asked.unmapped) {
            xcb_map_window(c, window);
            // Only mapped windows are waited for below; unmapped ones are still listed and can be
            // raised.
            mapped.push_back(window);
        }
        windows.push_back(window);
    }
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 5 milliseconds and gives up with status 1 after 20 seconds.
    while (!allViewable(c, mapped)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::cerr << "windows did not appear\n";
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ids print for every window, unmapped ones included, in argument order, so a raise index
    // refers to the same window.
    for (const xcb_window_t window : windows) std::printf("window %u\n", window);
    std::printf("ready\n");
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream command(line);
        std::string verb;
        std::size_t index = 0;
        // A line with another verb, no number, or an index past the last window is ignored without
        // any reply.
        if (command >> verb >> index && verb == "raise" && index < windows.size()) {
            const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, windows[index], XCB_CONFIG_WINDOW_STACK_MODE, above);
            // A request that needs a reply makes the server handle the restack first, so "raised"
            // is printed only after the window is on top.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("raised\n");
            std::fflush(stdout);
        }
    }
    // Closing the connection lets the server destroy the windows this client made, so end of input
    // removes them all.
    xcb_disconnect(c);
    return 0;
}
