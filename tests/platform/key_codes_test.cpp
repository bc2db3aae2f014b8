/*
 * Runs keyPress over a table of Qt keys and modifiers and compares the key code and modifier flags
 * it returns. In the table, Meta becomes kModifierControl and Control becomes kModifierCommand.
 * The keypad modifier adds no flag, and unknown keys keep their modifiers while their code is
 * kKeyCodeUnmapped.
 */
#include "platform/key_codes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pilo {
namespace {

// One row of the table: the Qt key and modifiers pressed, and the key code and flags expected.
struct KeyCase {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t keyCode;
    std::uint64_t flags;
};

// gtest calls this to print a failing parameter as the key and modifiers in hex instead of as raw
// bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << "Qt key " << std::hex << std::showbase << c.qtKey << " + " << c.modifiers.toInt();
}

class QtKeyMapping : public ::testing::TestWithParam<KeyCase> {};

TEST_P(QtKeyMapping, GivesTheVirtualKeyCodeAndStoredFlags) {
    const KeyCase& c = GetParam();
    const KeyPress press = keyPress(c.qtKey, c.modifiers);
    EXPECT_EQ(press.keyCode, c.keyCode);
    EXPECT_EQ(press.modifierFlags, c.flags);
}

// Key_A expects code 0 with no flags. Holding all four modifiers with F5 expects kModifierMask. A
// modifier key pressed by itself also carries its own flag.
INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeyMapping,
    ::testing::Values(
        KeyCase{Qt::Key_T, Qt::MetaModifier, 17, kModifierControl},
        KeyCase{Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, 17,
                kModifierCommand | kModifierShift},
        KeyCase{Qt::Key_F5,
                Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, 96,
                kModifierMask},
        KeyCase{Qt::Key_Return, Qt::ControlModifier, 36, kModifierCommand},
        KeyCase{Qt::Key_Enter, Qt::KeypadModifier, 76, 0},
        KeyCase{Qt::Key_Escape, Qt::NoModifier, 53, 0},
        KeyCase{Qt::Key_Backspace, Qt::NoModifier, 51, 0},
        KeyCase{Qt::Key_Backtab, Qt::ShiftModifier, 48, kModifierShift},
        KeyCase{Qt::Key_Left, Qt::AltModifier, 123, kModifierOption},
        KeyCase{Qt::Key_A, Qt::NoModifier, 0, 0},
        KeyCase{Qt::Key_Comma, Qt::ControlModifier, 43, kModifierCommand},
        // Shifted symbols name the key they are typed on.
        KeyCase{Qt::Key_Exclam, Qt::ShiftModifier, 18, kModifierShift},
        KeyCase{Qt::Key_Question, Qt::ShiftModifier, 44, kModifierShift},
        KeyCase{Qt::Key_BraceLeft, Qt::ShiftModifier, 33, kModifierShift},
        // The keypad has codes of its own; its flag is not one of the four.
        KeyCase{Qt::Key_5, Qt::KeypadModifier, 87, 0}, KeyCase{Qt::Key_5, Qt::NoModifier, 23, 0},
        KeyCase{Qt::Key_Plus, Qt::KeypadModifier, 69, 0},
        // Modifier keys themselves.
        KeyCase{Qt::Key_Control, Qt::ControlModifier, 55, kModifierCommand},
        KeyCase{Qt::Key_Super_L, Qt::MetaModifier, 59, kModifierControl},
        KeyCase{Qt::Key_Shift, Qt::ShiftModifier, 56, kModifierShift},
        // Keys without a code are out of every shortcut's range.
        KeyCase{Qt::Key_VolumeUp, Qt::NoModifier, kKeyCodeUnmapped, 0},
        KeyCase{Qt::Key_unknown, Qt::ControlModifier, kKeyCodeUnmapped, kModifierCommand}));

}  // namespace
}  // namespace pilo
