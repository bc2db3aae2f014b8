/*
 * Translates a Qt key and its modifiers into the stored key-press vocabulary: a virtual key code
 * looked up in two constant tables and a set of modifier flag bits. Each lookup is a linear search
 * for the first row with the same Qt key, so row order decides duplicates. virtualKeyCode tries
 * the keypad table before the main one, modifierFlags renames Qt's modifiers, and keyPress joins
 * the two halves. isModifierKey tests a code range.
 */
#include "platform/key_codes.h"

#include <algorithm>
#include <array>

namespace pilo {

namespace {

// Several Qt keys may share one key code. A Qt key listed twice in one table would only ever yield
// its first row.
struct KeyRow {
    int qtKey;
    std::uint16_t keyCode;
};

// Main keyboard. Shifted US-layout symbols share the code of their key, because the virtual key
// code names the physical key and the shift flag travels separately.
constexpr std::array kMainKeys = {
    KeyRow{Qt::Key_A, 0},
    KeyRow{Qt::Key_S, 1},
    KeyRow{Qt::Key_D, 2},
    KeyRow{Qt::Key_F, 3},
    KeyRow{Qt::Key_H, 4},
    KeyRow{Qt::Key_G, 5},
    KeyRow{Qt::Key_Z, 6},
    KeyRow{Qt::Key_X, 7},
    KeyRow{Qt::Key_C, 8},
    KeyRow{Qt::Key_V, 9},
    KeyRow{Qt::Key_B, 11},
    KeyRow{Qt::Key_Q, 12},
    KeyRow{Qt::Key_W, 13},
    KeyRow{Qt::Key_E, 14},
    KeyRow{Qt::Key_R, 15},
    KeyRow{Qt::Key_Y, 16},
    KeyRow{Qt::Key_T, 17},
    KeyRow{Qt::Key_O, 31},
    KeyRow{Qt::Key_U, 32},
    KeyRow{Qt::Key_I, 34},
    KeyRow{Qt::Key_P, 35},
    KeyRow{Qt::Key_L, 37},
    KeyRow{Qt::Key_J, 38},
    KeyRow{Qt::Key_K, 40},
    KeyRow{Qt::Key_N, 45},
    KeyRow{Qt::Key_M, 46},
    KeyRow{Qt::Key_1, 18},
    KeyRow{Qt::Key_Exclam, 18},
    KeyRow{Qt::Key_2, 19},
    KeyRow{Qt::Key_At, 19},
    KeyRow{Qt::Key_3, 20},
    KeyRow{Qt::Key_NumberSign, 20},
    KeyRow{Qt::Key_4, 21},
    KeyRow{Qt::Key_Dollar, 21},
    KeyRow{Qt::Key_5, 23},
    KeyRow{Qt::Key_Percent, 23},
    KeyRow{Qt::Key_6, 22},
    KeyRow{Qt::Key_AsciiCircum, 22},
    KeyRow{Qt::Key_7, 26},
    KeyRow{Qt::Key_Ampersand, 26},
    KeyRow{Qt::Key_8, 28},
    KeyRow{Qt::Key_Asterisk, 28},
    KeyRow{Qt::Key_9, 25},
    KeyRow{Qt::Key_ParenLeft, 25},
    KeyRow{Qt::Key_0, 29},
    KeyRow{Qt::Key_ParenRight, 29},
    KeyRow{Qt::Key_Equal, 24},
    KeyRow{Qt::Key_Plus, 24},
    KeyRow{Qt::Key_Minus, 27},
    KeyRow{Qt::Key_Underscore, 27},
    KeyRow{Qt::Key_BracketRight, 30},
    KeyRow{Qt::Key_BraceRight, 30},
    KeyRow{Qt::Key_BracketLeft, 33},
    KeyRow{Qt::Key_BraceLeft, 33},
    KeyRow{Qt::Key_Apostrophe, 39},
    KeyRow{Qt::Key_QuoteDbl, 39},
    KeyRow{Qt::Key_Semicolon, 41},
    KeyRow{Qt::Key_Colon, 41},
    KeyRow{Qt::Key_Backslash, 42},
    KeyRow{Qt::Key_Bar, 42},
    KeyRow{Qt::Key_Comma, 43},
    KeyRow{Qt::Key_Less, 43},
    KeyRow{Qt::Key_Slash, 44},
    KeyRow{Qt::Key_Question, 44},
    KeyRow{Qt::Key_Period, 47},
    KeyRow{Qt::Key_Greater, 47},
    KeyRow{Qt::Key_QuoteLeft, 50},
    KeyRow{Qt::Key_AsciiTilde, 50},
    KeyRow{Qt::Key_Return, 36},
    KeyRow{Qt::Key_Enter, 76},
    KeyRow{Qt::Key_Tab, 48},
    KeyRow{Qt::Key_Backtab, 48},
    KeyRow{Qt::Key_Space, 49},
    KeyRow{Qt::Key_Backspace, 51},
    KeyRow{Qt::Key_Escape, 53},
    KeyRow{Qt::Key_Delete, 117},
    KeyRow{Qt::Key_Insert, 114},
    KeyRow{Qt::Key_Home, 115},
    KeyRow{Qt::Key_End, 119},
    KeyRow{Qt::Key_PageUp, 116},
    KeyRow{Qt::Key_PageDown, 121},
    KeyRow{Qt::Key_Left, 123},
    KeyRow{Qt::Key_Right, 124},
    KeyRow{Qt::Key_Down, 125},
    KeyRow{Qt::Key_Up, 126},
    KeyRow{Qt::Key_F1, 122},
    KeyRow{Qt::Key_F2, 120},
    KeyRow{Qt::Key_F3, 99},
    KeyRow{Qt::Key_F4, 118},
    KeyRow{Qt::Key_F5, 96},
    KeyRow{Qt::Key_F6, 97},
    KeyRow{Qt::Key_F7, 98},
    KeyRow{Qt::Key_F8, 100},
    KeyRow{Qt::Key_F9, 101},
    KeyRow{Qt::Key_F10, 109},
    KeyRow{Qt::Key_F11, 103},
    KeyRow{Qt::Key_F12, 111},
    KeyRow{Qt::Key_Control, 55},
    KeyRow{Qt::Key_Shift, 56},
    KeyRow{Qt::Key_CapsLock, 57},
    KeyRow{Qt::Key_Alt, 58},
    KeyRow{Qt::Key_Meta, 59},
    KeyRow{Qt::Key_Super_L, 59},
    KeyRow{Qt::Key_Super_R, 62},
    KeyRow{Qt::Key_AltGr, 61},
};

// Keys that the keypad has a code of its own for.
constexpr std::array kKeypadKeys = {
    KeyRow{Qt::Key_0, 82},     KeyRow{Qt::Key_1, 83},      KeyRow{Qt::Key_2, 84},
    KeyRow{Qt::Key_3, 85},     KeyRow{Qt::Key_4, 86},      KeyRow{Qt::Key_5, 87},
    KeyRow{Qt::Key_6, 88},     KeyRow{Qt::Key_7, 89},      KeyRow{Qt::Key_8, 91},
    KeyRow{Qt::Key_9, 92},     KeyRow{Qt::Key_Period, 65}, KeyRow{Qt::Key_Asterisk, 67},
    KeyRow{Qt::Key_Plus, 69},  KeyRow{Qt::Key_Clear, 71},  KeyRow{Qt::Key_Slash, 75},
    KeyRow{Qt::Key_Minus, 78}, KeyRow{Qt::Key_Equal, 81},  KeyRow{Qt::Key_Enter, 76},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr when no row
// matches.
template <std::size_t N>
const KeyRow* findKey(const std::array<KeyRow, N>& rows, int qtKey) {
    const auto row = std::find_if(rows.begin(), rows.end(), [qtKey](const KeyRow& candidate) {
        return candidate.qtKey == qtKey;
    });
    return row == rows.end() ? nullptr : &*row;
}

}  // namespace

std::uint16_t virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    // A key typed on the keypad carries the same Qt key as its main-row twin plus KeypadModifier.
    // The keypad table is therefore searched only under that flag, and before the main one.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const KeyRow* row = findKey(kKeypadKeys, qtKey)) return row->keyCode;
    }
    // Keys without a keypad row, such as Key_Left with the keypad flag, fall through to the main
    // table and still map, to 123.
    if (const KeyRow* row = findKey(kMainKeys, qtKey)) return row->keyCode;
    // Any Qt key found in neither table lands here, for example Qt::Key_Dead_Grave.
    return kKeyCodeUnmapped;
}

std::uint64_t modifierFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) flags |= kModifierShift;
    // Meta sets control and Control sets command, following the header's naming, so Ctrl+Shift in
    // Qt gives 0x120000. KeypadModifier and any other modifier set no flag.
    if (modifiers.testFlag(Qt::MetaModifier)) flags |= kModifierControl;
    if (modifiers.testFlag(Qt::AltModifier)) flags |= kModifierOption;
    if (modifiers.testFlag(Qt::ControlModifier)) flags |= kModifierCommand;
    return flags;
}

KeyPress keyPress(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Both halves read the same modifiers, so KeypadModifier changes only the key code, never the
    // flags.
    return KeyPress{virtualKeyCode(qtKey, modifiers), modifierFlags(modifiers)};
}

bool isModifierKey(std::uint16_t keyCode) {
    // Inclusive range. kKeyCodeUnmapped and every letter code lie outside it, while Key_Control
    // (55) and Key_AltGr (61) map inside it.
    return keyCode >= 54 && keyCode <= 63;
}

}  // namespace pilo
