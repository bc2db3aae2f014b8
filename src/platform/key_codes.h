#pragma once

#include <Qt>

#include <cstdint>

namespace pilo {

// Modifier flags in their stored form. Qt's cross-platform naming decides the meaning:
// command = Qt::ControlModifier, control = Qt::MetaModifier, option = Alt, shift = Shift.
inline constexpr std::uint64_t kModifierShift = 0x20000;
inline constexpr std::uint64_t kModifierControl = 0x40000;
inline constexpr std::uint64_t kModifierOption = 0x80000;
inline constexpr std::uint64_t kModifierCommand = 0x100000;
inline constexpr std::uint64_t kModifierMask =
    kModifierShift | kModifierControl | kModifierOption | kModifierCommand;

// Virtual key codes (ANSI layout) that the rules name.
inline constexpr std::uint16_t kKeyCodeReturn = 36;
inline constexpr std::uint16_t kKeyCodeKeypadEnter = 76;
inline constexpr std::uint16_t kKeyCodeEscape = 53;
// A key without a virtual key code; above 127, so no shortcut ever accepts it.
inline constexpr std::uint16_t kKeyCodeUnmapped = 0xFFFF;

// One key press in the stored vocabulary: virtual key code and modifier flags.
struct KeyPress {
    std::uint16_t keyCode = kKeyCodeUnmapped;
    std::uint64_t modifierFlags = 0;
};

// The virtual key code of a Qt key. Keys typed with Shift on the US layout ("!", "{", ...) give
// the code of their unshifted key, and keypad keys (Qt::KeypadModifier) their keypad codes.
std::uint16_t virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
std::uint64_t modifierFlags(Qt::KeyboardModifiers modifiers);
KeyPress keyPress(int qtKey, Qt::KeyboardModifiers modifiers);

// The modifier keys themselves (54–63: command, shift, caps lock, option, control, function, and
// their right-hand twins).
bool isModifierKey(std::uint16_t keyCode);

}  // namespace pilo
