#include "preferences/shortcut_validation.h"

#include <algorithm>
#include <array>

namespace pilo {

namespace {

// With command these keys belong to the system or to editing: A, Z, X, C, V, Q, W, ",", M.
constexpr std::array<std::uint16_t, 9> kReservedWithCommand = {0, 6, 7, 8, 9, 12, 13, 43, 46};

}  // namespace

RecordedShortcut recordedShortcut(const KeyPress& press) {
    if (press.keyCode > 127 || isModifierKey(press.keyCode)) return {};
    const EditorShortcut shortcut(press.keyCode, press.modifierFlags);
    const bool isEnter = shortcut.keyCode() == kKeyCodeReturn;
    if (!shortcut.hasCommandControlOrOption() && !isEnter) {
        return {std::nullopt, QStringLiteral("请使用组合键，或 Enter / Shift+Enter。")};
    }
    if ((shortcut.modifiers() & kModifierCommand) &&
        std::find(kReservedWithCommand.begin(), kReservedWithCommand.end(), shortcut.keyCode()) !=
            kReservedWithCommand.end()) {
        return {std::nullopt, QStringLiteral("这个组合键用于系统或编辑操作，请换一个。")};
    }
    return {shortcut, QString()};
}

}  // namespace pilo
