/*
 * Injects key events as a separate X client through XTEST, with scoped helpers that change the
 * server's keyboard state and restore it on destruction. XTestKeyboard resolves each keysym to a
 * keycode from the current mapping at every use, sends fake presses and releases, and syncs after
 * each whole action. Its grab methods hold passive key grabs on the root and watch this connection
 * for the presses they catch. HeldKey, LockOn, AutoRepeatOn and KeySymbolMoved record what their
 * constructor changed and undo only that, so each must be destroyed before the XTestKeyboard it
 * refers to.
 */
#include "support/x_test_keyboard.h"

#include "common/event_loop.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pilo::test {

XTestKeyboard::XTestKeyboard() : connection_(xcb_connect(nullptr, nullptr)) {
    if (!isConnected()) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XTestKeyboard::~XTestKeyboard() {
    xcb_disconnect(connection_);
}

bool XTestKeyboard::isConnected() const {
    return xcb_connection_has_error(connection_) == 0;
}

// Loads a fresh key symbol table on each call, so a mapping changed by KeySymbolMoved is seen.
// Returns the first keycode that carries the symbol, or XCB_NO_SYMBOL (0) when no keycode does.
xcb_keycode_t XTestKeyboard::keycode(xcb_keysym_t keySymbol) const {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keySymbol);
    const xcb_keycode_t first = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return first;
}

// No sync here; callers send a whole sequence and sync once at its end.
void XTestKeyboard::fake(std::uint8_t type, xcb_keycode_t keycode) {
    xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XTestKeyboard::sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Modifiers go down in the given order and come up in reverse: {Control, Shift} with K sends
// Control, Shift and K down, then K, Shift and Control up.
void XTestKeyboard::click(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers) {
    for (const xcb_keysym_t modifier : modifiers) fake(XCB_KEY_PRESS, keycode(modifier));
    fake(XCB_KEY_PRESS, keycode(key));
    fake(XCB_KEY_RELEASE, keycode(key));
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        fake(XCB_KEY_RELEASE, keycode(*it));
    }
    sync();
}

// Leaves the key and modifiers down; release() must get the same modifiers to lift them in reverse
// order.
void XTestKeyboard::press(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers) {
    for (const xcb_keysym_t modifier : modifiers) fake(XCB_KEY_PRESS, keycode(modifier));
    fake(XCB_KEY_PRESS, keycode(key));
    sync();
}

void XTestKeyboard::release(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers) {
    fake(XCB_KEY_RELEASE, keycode(key));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        fake(XCB_KEY_RELEASE, keycode(*it));
    }
    sync();
}

// The pointer query's mask also carries the keyboard's modifier and lock bits; it is 0 when the
// query fails.
std::uint16_t XTestKeyboard::modifierState() const {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    const std::uint16_t mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

bool XTestKeyboard::grab(xcb_keysym_t key, std::uint16_t modifiers) {
    return grabKeycode(keycode(key), modifiers);
}

// A checked request, so a refusal such as another client already grabbing this combination arrives
// as an error. The grab is on the root with owner_events 1 and both modes async.
bool XTestKeyboard::grabKeycode(xcb_keycode_t keycode, std::uint16_t modifiers) {
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool granted = error == nullptr;
    std::free(error);
    return granted;
}

void XTestKeyboard::ungrabKeycode(xcb_keycode_t keycode, std::uint16_t modifiers) {
    xcb_ungrab_key(connection_, keycode, root_, modifiers);
    sync();
}

// Each run of the check drains every queued event on this connection and latches pressed once a
// key press shows up. The top bit of response_type marks events sent with SendEvent; it is masked
// off, so those count too.
bool XTestKeyboard::waitForGrabbedPress(int timeoutMs) {
    bool pressed = false;
    waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS) pressed = true;
                std::free(event);
            }
            return pressed;
        },
        timeoutMs);
    return pressed;
}

// Reads the lock bit and clicks the lock key only when the lock is off, noting that it did. A lock
// that was already on is left alone both now and at destruction.
LockOn::LockOn(XTestKeyboard& keyboard, xcb_keysym_t lockKey, std::uint16_t lockMask)
    : keyboard_(keyboard), lockKey_(lockKey), lockMask_(lockMask) {
    if (!isOn()) {
        keyboard_.click(lockKey_, {});
        toggled_ = true;
    }
}

// A second click turns off the lock this object turned on.
LockOn::~LockOn() {
    if (toggled_) keyboard_.click(lockKey_, {});
}

bool LockOn::isOn() const {
    return (keyboard_.modifierState() & lockMask_) != 0;
}

}  // namespace pilo::test

namespace pilo::test {

HeldKey::HeldKey(XTestKeyboard& keyboard, xcb_keysym_t key, std::vector<xcb_keysym_t> modifiers)
    : keyboard_(keyboard), key_(key), modifiers_(std::move(modifiers)) {
    keyboard_.press(key_, modifiers_);
}

HeldKey::~HeldKey() {
    release();
}

// held_ makes release one-shot, so an early release() and the destructor never lift the key twice.
void HeldKey::release() {
    if (!held_) return;
    held_ = false;
    keyboard_.release(key_, modifiers_);
}

namespace {

// Snapshot of GetKeyboardControl: the global auto-repeat mode and the 32-byte, 256-bit per-keycode
// auto-repeat vector.
struct KeyboardControl {
    bool globalAutoRepeat = false;
    std::vector<std::uint8_t> autoRepeats;  // one bit per key code
};

// When the reply fails it returns auto-repeat off and an empty vector.
KeyboardControl keyboardControl(xcb_connection_t* connection) {
    KeyboardControl control;
    xcb_get_keyboard_control_reply_t* reply =
        xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
    if (!reply) return control;
    control.globalAutoRepeat = reply->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
    control.autoRepeats.assign(reply->auto_repeats, reply->auto_repeats + 32);
    std::free(reply);
    return control;
}

// Changes only the global auto-repeat mode, not the per-key bits.
void setAutoRepeat(XTestKeyboard& keyboard, bool on) {
    const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(keyboard.connection(), XCB_KB_AUTO_REPEAT_MODE, &mode);
    keyboard.sync();
}

}  // namespace

// Notes whether global auto-repeat was already on and switches it on only when it was off. The
// destructor turns it off only in that case.
AutoRepeatOn::AutoRepeatOn(XTestKeyboard& keyboard) : keyboard_(keyboard) {
    wasOn_ = keyboardControl(keyboard_.connection()).globalAutoRepeat;
    if (!wasOn_) setAutoRepeat(keyboard_, true);
}

AutoRepeatOn::~AutoRepeatOn() {
    if (!wasOn_) setAutoRepeat(keyboard_, false);
}

// Needs the global mode on and the key's bit set in the vector, at byte keycode / 8 and bit
// keycode % 8; keycode 38, for example, is byte 4, bit 6. The size test keeps a failed read from
// indexing an empty vector.
bool AutoRepeatOn::repeats(xcb_keycode_t keycode) const {
    const KeyboardControl control = keyboardControl(keyboard_.connection());
    return control.globalAutoRepeat && control.autoRepeats.size() == 32 &&
           (control.autoRepeats[keycode / 8] & (1u << (keycode % 8))) != 0;
}

// from_ is the symbol's keycode before any change. The whole mapping, min to max keycode, is
// fetched once; each keycode's row holds keysyms_per_keycode symbols.
KeySymbolMoved::KeySymbolMoved(XTestKeyboard& keyboard, xcb_keysym_t keySymbol)
    : keyboard_(keyboard), from_(keyboard.keycode(keySymbol)) {
    xcb_connection_t* connection = keyboard_.connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
    // Without the mapping, or without a keycode for the symbol, nothing changes and isMoved()
    // stays false.
    if (!reply || from_ == XCB_NO_SYMBOL) {
        std::free(reply);
        return;
    }
    const int perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    // Returns a keycode's row from the flat keysym list; with 7 symbols per key and min keycode 8,
    // keycode 10 starts at index 14.
    const auto row = [&](xcb_keycode_t keycode) {
        const xcb_keysym_t* start = symbols + (keycode - first) * perKey;
        return std::vector<xcb_keysym_t>(start, start + perKey);
    };
    // The highest key code without any symbol.
    for (int keycode = setup->max_keycode; keycode > first && to_ == 0; --keycode) {
        // The scan stops at the first all-empty row counting down from the top. The min keycode
        // itself is never chosen, and to_ stays 0 when no key is free.
        const std::vector<xcb_keysym_t> candidate = row(static_cast<xcb_keycode_t>(keycode));
        if (std::all_of(candidate.begin(), candidate.end(),
                        [](xcb_keysym_t s) { return s == XCB_NO_SYMBOL; })) {
            to_ = static_cast<xcb_keycode_t>(keycode);
        }
    }
    // Copies the old row to the free keycode, then empties the old keycode, so the symbol resolves
    // only to to_. Both original rows are kept for the destructor.
    if (to_ != 0) {
        fromRow_ = row(from_);
        toRow_ = row(to_);
        setRow(to_, fromRow_);
        setRow(from_, std::vector<xcb_keysym_t>(fromRow_.size(), XCB_NO_SYMBOL));
        keyboard_.sync();
        moved_ = true;
    }
    std::free(reply);
}

// Restores both rows in reverse order of the moves.
KeySymbolMoved::~KeySymbolMoved() {
    if (!moved_) return;
    setRow(from_, fromRow_);
    setRow(to_, toRow_);
    keyboard_.sync();
}

// Replaces one keycode's row; the row's length is sent as keysyms per keycode.
void KeySymbolMoved::setRow(xcb_keycode_t keycode, const std::vector<xcb_keysym_t>& row) {
    xcb_change_keyboard_mapping(keyboard_.connection(), 1, keycode,
                                static_cast<std::uint8_t>(row.size()), row.data());
}

}  // namespace pilo::test
