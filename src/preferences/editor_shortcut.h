#pragma once

#include "platform/key_codes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pilo {

class UserDefaults;

// One keyboard shortcut: a virtual key code and the modifiers shift, control, option and command.
class EditorShortcut {
  public:
    // Keypad Enter is kept as Return, and modifier bits other than the four are dropped.
    constexpr EditorShortcut(std::uint16_t keyCode, std::uint64_t modifiers)
        : keyCode_(keyCode == kKeyCodeKeypadEnter ? kKeyCodeReturn : keyCode),
          modifiers_(modifiers & kModifierMask) {}

    static const EditorShortcut enter;
    static const EditorShortcut commandEnter;
    static const EditorShortcut shiftEnter;
    static const EditorShortcut defaultScreenshot;
    // The choices of the settings menu's shortcut submenus, in menu order.
    static const std::array<EditorShortcut, 3> allCases;

    // Parses the stored text form; none for anything unusable.
    static std::optional<EditorShortcut> fromRawValue(const QString& rawValue);
    // The screenshot shortcut to start with: the stored one, else Super+T unless an editor
    // shortcut already took it, in which case Ctrl+Shift+T.
    static EditorShortcut savedScreenshot(const UserDefaults& defaults);

    constexpr std::uint16_t keyCode() const { return keyCode_; }
    constexpr std::uint64_t modifiers() const { return modifiers_; }
    // Whether any of control, option or command is held: what a global hot key requires.
    constexpr bool hasCommandControlOrOption() const {
        return (modifiers_ & (kModifierControl | kModifierOption | kModifierCommand)) != 0;
    }

    // The stored text form: "enter", "shiftEnter", "commandEnter", or "keyCode:modifiers".
    QString rawValue() const;
    // The label shown to the user, in this desktop's words: "Ctrl+", "Alt+", "Shift+", "Super+"
    // as held (command, option, shift, control), then the key name, e.g. "Ctrl+Enter",
    // "Super+T", "Ctrl+Alt+Shift+Super+F5", "Ctrl+Key 105".
    QString label() const;

    friend constexpr bool operator==(const EditorShortcut&, const EditorShortcut&) = default;

  private:
    std::uint16_t keyCode_;
    std::uint64_t modifiers_;
};

inline constexpr EditorShortcut EditorShortcut::enter{kKeyCodeReturn, 0};
inline constexpr EditorShortcut EditorShortcut::commandEnter{kKeyCodeReturn, kModifierCommand};
inline constexpr EditorShortcut EditorShortcut::shiftEnter{kKeyCodeReturn, kModifierShift};
inline constexpr EditorShortcut EditorShortcut::defaultScreenshot{17, kModifierControl};
inline constexpr std::array<EditorShortcut, 3> EditorShortcut::allCases{
    EditorShortcut::enter, EditorShortcut::commandEnter, EditorShortcut::shiftEnter};

// The key name of a virtual key code, "Key " and the number for keys without one.
QString keyName(std::uint16_t keyCode);

// Whether a key press is exactly the shortcut: same key (keypad Enter counts as Return) and the
// same four modifiers, so extra modifiers prevent a match.
bool matchesShortcut(const KeyPress& press, const EditorShortcut& shortcut);

}  // namespace pilo
