/*
 * Drives recordedShortcut with one table of key presses and checks both halves of each result. A
 * row expects either an accepted EditorShortcut with no error, no shortcut with one of two refusal
 * texts, or neither, which means the press is ignored. The rows run from accepted presses, through
 * presses lacking a required modifier, to Command with reserved keys and presses with nothing to
 * record.
 */
#include "preferences/shortcut_validation.h"
#include "preferences/shortcut_printing.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Compared with EXPECT_EQ against the returned error, so these must match the validation's texts
// character for character.
const QString kNeedsCombination = QStringLiteral("请使用组合键，或 Enter / Shift+Enter。");
const QString kReserved = QStringLiteral("这个组合键用于系统或编辑操作，请换一个。");

// A row with no shortcut and an empty error stands for a press that is ignored rather than
// refused.
struct RecordingCase {
    KeyPress press;
    std::optional<EditorShortcut> shortcut;
    QString error;
};

// gtest finds this overload by argument-dependent lookup and uses it to name a failing row by key
// code and flags, instead of dumping the struct's bytes.
void PrintTo(const RecordingCase& c, std::ostream* out) {
    *out << "key " << c.press.keyCode << " flags " << c.press.modifierFlags;
}

class RecordedKey : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(RecordedKey, IsAcceptedRefusedWithItsReasonOrIgnored) {
    const RecordingCase& c = GetParam();
    // Only the KeyPress goes in; the expected shortcut and error are compared separately below, so
    // a row can fail on either one.
    const RecordedShortcut result = recordedShortcut(c.press);
    EXPECT_EQ(result.shortcut, c.shortcut);
    EXPECT_EQ(result.error, c.error);
}

constexpr std::uint64_t kCommand = kModifierCommand;
// Expected for the row whose flags carry an extra bit beside Control; the match holds only if that
// bit is stripped from the recorded shortcut.
const EditorShortcut kControlT(17, kModifierControl);

INSTANTIATE_TEST_SUITE_P(
    Presses, RecordedKey,
    ::testing::Values(
        // Accepted; keypad Enter becomes Return and foreign bits are dropped.
        RecordingCase{{36, 0}, EditorShortcut::enter, {}},
        RecordingCase{{36, kModifierShift}, EditorShortcut::shiftEnter, {}},
        RecordingCase{{76, kModifierShift}, EditorShortcut::shiftEnter, {}},
        RecordingCase{{76, 0x200000}, EditorShortcut::enter, {}},
        RecordingCase{{17, kModifierControl | 0x10000}, kControlT, {}},
        RecordingCase{{17, kCommand}, EditorShortcut(17, kCommand), {}},
        RecordingCase{{96, kModifierOption}, EditorShortcut(96, kModifierOption), {}},
        RecordingCase{{8, kModifierControl}, EditorShortcut(8, kModifierControl), {}},
        RecordingCase{{127, kCommand}, EditorShortcut(127, kCommand), {}},
        // Without control, option or command only Enter will do.
        RecordingCase{{17, 0}, std::nullopt, kNeedsCombination},
        RecordingCase{{17, kModifierShift}, std::nullopt, kNeedsCombination},
        RecordingCase{{53, 0}, std::nullopt, kNeedsCombination},
        RecordingCase{{96, kModifierShift}, std::nullopt, kNeedsCombination},
        // Command with a system or editing key, whatever else is held.
        RecordingCase{{8, kCommand}, std::nullopt, kReserved},
        RecordingCase{{8, kCommand | kModifierShift}, std::nullopt, kReserved},
        RecordingCase{{12, kCommand}, std::nullopt, kReserved},
        RecordingCase{{43, kCommand}, std::nullopt, kReserved},
        RecordingCase{{0, kCommand}, std::nullopt, kReserved},
        RecordingCase{{6, kCommand | kModifierOption}, std::nullopt, kReserved},
        RecordingCase{{7, kCommand}, std::nullopt, kReserved},
        RecordingCase{{9, kCommand | kModifierControl}, std::nullopt, kReserved},
        RecordingCase{{13, kCommand}, std::nullopt, kReserved},
        RecordingCase{{46, kCommand}, std::nullopt, kReserved},
        // Ignored without a word: modifier keys alone, codes beyond the keyboard.
        RecordingCase{{54, kCommand}, std::nullopt, {}},
        RecordingCase{{56, kModifierShift}, std::nullopt, {}},
        RecordingCase{{63, 0}, std::nullopt, {}}, RecordingCase{{128, kCommand}, std::nullopt, {}},
        RecordingCase{{kKeyCodeUnmapped, kModifierControl}, std::nullopt, {}}));

}  // namespace
}  // namespace pilo
