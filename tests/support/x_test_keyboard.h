#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace pilo::test {

// Keysyms the tests press.
inline constexpr xcb_keysym_t kShiftL = 0xffe1;
inline constexpr xcb_keysym_t kControlL = 0xffe3;
inline constexpr xcb_keysym_t kAltL = 0xffe9;
inline constexpr xcb_keysym_t kSuperL = 0xffeb;
inline constexpr xcb_keysym_t kNumLock = 0xff7f;
inline constexpr xcb_keysym_t kCapsLock = 0xffe5;
inline constexpr xcb_keysym_t kF9 = 0xffc6;
inline constexpr xcb_keysym_t kF10 = 0xffc7;
inline constexpr xcb_keysym_t kF11 = 0xffc8;
inline constexpr xcb_keysym_t kF12 = 0xffc9;
inline constexpr xcb_keysym_t kEscape = 0xff1b;
inline constexpr xcb_keysym_t kK = 'k';
inline constexpr xcb_keysym_t kJ = 'j';

// Another X client on the test display: types through the XTEST extension and can hold key
// grabs of its own.
class XTestKeyboard {
  public:
    XTestKeyboard();
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isConnected() const;
    xcb_keycode_t keycode(xcb_keysym_t keySymbol) const;

    // Presses the modifiers, clicks the key, releases the modifiers; returns once the server has
    // processed it all.
    void click(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers);
    // The two halves of a click, for holding a key down in between.
    void press(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers);
    void release(xcb_keysym_t key, const std::vector<xcb_keysym_t>& modifiers);
    // The server's current modifier and lock state.
    std::uint16_t modifierState() const;

    // Grabs key + X modifier mask on the root window for this client; false on refusal.
    bool grab(xcb_keysym_t key, std::uint16_t modifiers);
    bool grabKeycode(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrabKeycode(xcb_keycode_t keycode, std::uint16_t modifiers);
    // Whether a key press for one of this client's grabs arrives within the timeout.
    bool waitForGrabbedPress(int timeoutMs = 10000);

    xcb_connection_t* connection() const { return connection_; }
    // Returns once the server has processed every request sent so far.
    void sync() const;

  private:
    void fake(std::uint8_t type, xcb_keycode_t keycode);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

// Holds a key (with modifiers) down for its lifetime.
class HeldKey {
  public:
    HeldKey(XTestKeyboard& keyboard, xcb_keysym_t key, std::vector<xcb_keysym_t> modifiers);
    ~HeldKey();
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    // Lets the key go now.
    void release();

  private:
    XTestKeyboard& keyboard_;
    xcb_keysym_t key_;
    std::vector<xcb_keysym_t> modifiers_;
    bool held_ = true;
};

// Turns the server's keyboard auto-repeat on for its lifetime (what `xset r on` does).
class AutoRepeatOn {
  public:
    explicit AutoRepeatOn(XTestKeyboard& keyboard);
    ~AutoRepeatOn();
    AutoRepeatOn(const AutoRepeatOn&) = delete;
    AutoRepeatOn& operator=(const AutoRepeatOn&) = delete;
    // Whether auto-repeat is on for the whole keyboard and for this key.
    bool repeats(xcb_keycode_t keycode) const;

  private:
    XTestKeyboard& keyboard_;
    bool wasOn_ = false;
};

// Moves a key symbol to a key code that had none (as a layout switch does), leaving its old key
// without symbols; puts both keys back when it ends.
class KeySymbolMoved {
  public:
    KeySymbolMoved(XTestKeyboard& keyboard, xcb_keysym_t keySymbol);
    ~KeySymbolMoved();
    KeySymbolMoved(const KeySymbolMoved&) = delete;
    KeySymbolMoved& operator=(const KeySymbolMoved&) = delete;

    bool isMoved() const { return moved_; }
    xcb_keycode_t from() const { return from_; }
    xcb_keycode_t to() const { return to_; }

  private:
    void setRow(xcb_keycode_t keycode, const std::vector<xcb_keysym_t>& row);

    XTestKeyboard& keyboard_;
    xcb_keycode_t from_ = 0;
    xcb_keycode_t to_ = 0;
    std::vector<xcb_keysym_t> fromRow_;
    std::vector<xcb_keysym_t> toRow_;
    bool moved_ = false;
};

// Turns a lock (NumLock, CapsLock) on for its lifetime.
class LockOn {
  public:
    LockOn(XTestKeyboard& keyboard, xcb_keysym_t lockKey, std::uint16_t lockMask);
    ~LockOn();
    LockOn(const LockOn&) = delete;
    LockOn& operator=(const LockOn&) = delete;
    bool isOn() const;

  private:
    XTestKeyboard& keyboard_;
    xcb_keysym_t lockKey_;
    std::uint16_t lockMask_;
    bool toggled_ = false;
};

}  // namespace pilo::test
