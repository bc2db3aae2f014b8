/*
 * Checks EditorShortcut with parameterized suites: stored texts parsed by fromRawValue and printed
 * back by rawValue, texts it must refuse, the label shown to the user, matchesShortcut against key
 * presses, and the screenshot shortcut savedScreenshot picks from a UserDefaults file. Each case
 * struct has a PrintTo, so gtest names a failing case by its stored text, or by its key code and
 * modifiers in hex, rather than by raw bytes. No case shares state with another: each defaults
 * case writes its own file in its own temporary folder.
 */
#include "preferences/editor_shortcut.h"
#include "preferences/shortcut_printing.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace pilo {
namespace {

// Shift and Command together; the stored cases show them as 131072 and 1048576, so this pair is
// stored as 1179648.
constexpr std::uint64_t kShiftCommand = kModifierShift | kModifierCommand;

// stored is the text handed to fromRawValue, keyCode and modifiers what it must yield, printed
// what rawValue gives back, which may differ from stored because the printed form is normalised.
struct StoredCase {
    const char* stored;
    std::uint16_t keyCode;
    std::uint64_t modifiers;
    const char* printed;
};

// Only the stored text is printed, in quotes, so a failing case reads as the text that broke.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << '"' << c.stored << '"';
}

class StoredForm : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredForm, ParsesAndPrintsBack) {
    const StoredCase& c = GetParam();
    const auto shortcut = EditorShortcut::fromRawValue(QString::fromUtf8(c.stored));
    // ASSERT rather than EXPECT, so a refused text ends the case before the empty optional is
    // dereferenced.
    ASSERT_TRUE(shortcut.has_value());
    EXPECT_EQ(shortcut->keyCode(), c.keyCode);
    EXPECT_EQ(shortcut->modifiers(), c.modifiers);
    EXPECT_EQ(shortcut->rawValue(), QString::fromUtf8(c.printed));
}

// Key codes 76 and 36 both parse to 36, and the three named combinations print by name; anything
// else prints as "key:modifiers" in decimal. All 64 bits set keep only kModifierMask, printed as
// 1966080, the sum of the four modifier bits. Leading zeros are accepted, and 127 is the highest
// key code accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredForm,
    ::testing::Values(StoredCase{"17:262144", 17, kModifierControl, "17:262144"},
                      StoredCase{"36:0", 36, 0, "enter"},
                      StoredCase{"76:1048576", 36, kModifierCommand, "commandEnter"},
                      StoredCase{"36:131072", 36, kModifierShift, "shiftEnter"},
                      StoredCase{"enter", 36, 0, "enter"},
                      StoredCase{"commandEnter", 36, kModifierCommand, "commandEnter"},
                      StoredCase{"shiftEnter", 36, kModifierShift, "shiftEnter"},
                      StoredCase{"17:1179648", 17, kShiftCommand, "17:1179648"},
                      StoredCase{"36:1179648", 36, kShiftCommand, "36:1179648"},
                      // Caps lock (0x10000) and every other foreign bit are dropped.
                      StoredCase{"17:327680", 17, kModifierControl, "17:262144"},
                      StoredCase{"17:18446744073709551615", 17, kModifierMask, "17:1966080"},
                      // Empty pieces do not count.
                      StoredCase{"::17::262144:", 17, kModifierControl, "17:262144"},
                      StoredCase{"127:0", 127, 0, "127:0"},
                      StoredCase{"0017:0262144", 17, kModifierControl, "17:262144"}));

// Refused: key codes of 128 and above, one or three non-empty pieces, signs, spaces, hex, 2^64
// (one past the largest 64-bit value), trailing letters and names in another capitalisation.
class UnusableStoredForm : public ::testing::TestWithParam<const char*> {};

TEST_P(UnusableStoredForm, GivesNoShortcut) {
    EXPECT_FALSE(EditorShortcut::fromRawValue(QString::fromUtf8(GetParam())).has_value());
}

INSTANTIATE_TEST_SUITE_P(Texts, UnusableStoredForm,
                         ::testing::Values("200:262144", "128:0", "65536:0", "17", "17:262144:1",
                                           "a:b", "", ":", "Enter", "command Enter", "17:-1",
                                           "-17:0", "+17:262144", "17: 262144",
                                           "17:18446744073709551616", "17:262144x", "17:0x40000"));

struct LabelCase {
    std::uint16_t keyCode;
    std::uint64_t modifiers;
    const char* label;
};

// Modifiers are printed in hex with a 0x prefix, so each set bit is easy to read.
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << "key " << c.keyCode << " modifiers " << std::hex << std::showbase << c.modifiers;
}

class Label : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Label, ShowsModifiersInFixedOrderThenTheKeyName) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(EditorShortcut(c.keyCode, c.modifiers).label(), QString::fromUtf8(c.label));
}

// Key codes without a name of their own show as "Key N", as with 105 and 10; 76 shows as Enter, as
// 36 does. The modifier words always come in the same order, whatever bits are set.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, Label,
    ::testing::Values(
        // This desktop's words, in its order: Ctrl (command), Alt (option), Shift, Super
        // (control).
        LabelCase{96, kModifierMask, "Ctrl+Alt+Shift+Super+F5"},
        LabelCase{105, kModifierCommand, "Ctrl+Key 105"},
        LabelCase{17, kModifierControl, "Super+T"}, LabelCase{36, 0, "Enter"},
        LabelCase{76, kModifierCommand, "Ctrl+Enter"}, LabelCase{36, kModifierShift, "Shift+Enter"},
        LabelCase{53, kModifierOption, "Alt+Esc"},
        LabelCase{42, kModifierControl | kModifierShift, "Shift+Super+\\"},
        LabelCase{23, kModifierCommand, "Ctrl+5"}, LabelCase{22, kModifierCommand, "Ctrl+6"},
        LabelCase{49, kModifierOption, "Alt+Space"}, LabelCase{51, kModifierCommand, "Ctrl+Delete"},
        LabelCase{126, kModifierControl, "Super+↑"}, LabelCase{122, kModifierOption, "Alt+F1"},
        LabelCase{111, kModifierCommand, "Ctrl+F12"},
        LabelCase{10, kModifierCommand, "Ctrl+Key 10"},
        LabelCase{17, kModifierShift | kModifierCommand, "Ctrl+Shift+T"},
        LabelCase{40, kModifierCommand | kModifierOption, "Ctrl+Alt+K"},
        LabelCase{101, kModifierControl | kModifierOption, "Alt+Super+F9"}));

// flags are the raw modifier flags of the press; matches is what matchesShortcut must answer.
struct MatchCase {
    EditorShortcut shortcut;
    std::uint16_t keyCode;
    std::uint64_t flags;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.shortcut.rawValue().toStdString() << " against key " << c.keyCode << " flags "
         << std::hex << std::showbase << c.flags;
}

class Matching : public ::testing::TestWithParam<MatchCase> {};

// Key codes 36 and 76 stand for each other, and bits outside the four modifiers are ignored, but
// any difference among the four modifiers refuses the match.
TEST_P(Matching, NeedsTheSameKeyAndExactlyTheSameModifiers) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(matchesShortcut(KeyPress{c.keyCode, c.flags}, c.shortcut), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, Matching,
    ::testing::Values(MatchCase{EditorShortcut::commandEnter, 36, kModifierCommand, true},
                      MatchCase{EditorShortcut::commandEnter, 76, kModifierCommand, true},
                      MatchCase{EditorShortcut::commandEnter, 36, kShiftCommand, false},
                      MatchCase{EditorShortcut::commandEnter, 36, 0, false},
                      MatchCase{EditorShortcut::enter, 76, 0, true},
                      MatchCase{EditorShortcut::enter, 36, kModifierShift, false},
                      // Bits outside the four (caps lock, keypad) do not count.
                      MatchCase{EditorShortcut::enter, 36, 0x10000 | 0x200000, true},
                      MatchCase{EditorShortcut::defaultScreenshot, 17, kModifierControl, true},
                      MatchCase{EditorShortcut::defaultScreenshot, 17, kModifierCommand, false},
                      MatchCase{EditorShortcut::defaultScreenshot, 16, kModifierControl, false}));

// stored maps defaults keys to the texts written before savedScreenshot reads them; an empty map
// stands for a fresh file.
struct ScreenshotStartCase {
    std::map<QString, QString> stored;
    EditorShortcut expected;
};

void PrintTo(const ScreenshotStartCase& c, std::ostream* out) {
    if (c.stored.empty()) *out << "nothing stored";
    for (const auto& [key, value] : c.stored)
        *out << key.toStdString() << "=" << value.toStdString() << " ";
}

class SavedScreenshot : public ::testing::TestWithParam<ScreenshotStartCase> {};

// The values are written into a file in a temporary folder of this case alone, so nothing stored
// by one case reaches the next.
TEST_P(SavedScreenshot, PrefersTheStoredValueAndAvoidsAnEditorShortcutOnControlT) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    for (const auto& [key, value] : GetParam().stored) defaults.setString(key, value);
    EXPECT_EQ(EditorShortcut::savedScreenshot(defaults), GetParam().expected);
}

const EditorShortcut kShiftCommandT(17, kShiftCommand);
const QString kScreenshotKey = defaultsKeys::kScreenshotShortcut;
const QString kZovizadudKey = defaultsKeys::kZovizadudShortcut;
const QString kNewlineKey = defaultsKeys::kNewlineShortcut;

// Nothing stored gives the default, Control+T. When a newline or other editor shortcut holds
// Control+T, Shift+Command+T is used instead; an unreadable stored screenshot text counts as
// nothing stored, and a readable one is taken as it stands.
INSTANTIATE_TEST_SUITE_P(
    Defaults, SavedScreenshot,
    ::testing::Values(
        ScreenshotStartCase{{}, EditorShortcut::defaultScreenshot},
        ScreenshotStartCase{{{kScreenshotKey, "17:1179648"}}, kShiftCommandT},
        ScreenshotStartCase{{{kZovizadudKey, "17:262144"}}, kShiftCommandT},
        ScreenshotStartCase{{{kNewlineKey, "17:262144"}}, kShiftCommandT},
        ScreenshotStartCase{{{kScreenshotKey, "junk"}, {kZovizadudKey, "17:262144"}},
                            kShiftCommandT},
        ScreenshotStartCase{{{kScreenshotKey, "junk"}}, EditorShortcut::defaultScreenshot},
        // The stored value wins even when an editor shortcut holds the same combination.
        ScreenshotStartCase{{{kScreenshotKey, "17:262144"}, {kZovizadudKey, "17:262144"}},
                            EditorShortcut::defaultScreenshot}));

}  // namespace
}  // namespace pilo
