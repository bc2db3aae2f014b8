/*
 * Keeps the translate (zovizadud), newline and screenshot shortcuts, read from the defaults store
 * at construction and written back on each accepted change. Both editor setters go through one
 * routine that refuses the screenshot value and, when the new value equals the other editor
 * shortcut, moves that one aside so the two stay distinct. A screenshot value must carry command,
 * control or option, differ from both editor shortcuts and be registered by the hot key before it
 * is stored. Restoring the defaults resets the values and removes the stored texts.
 */
#include "preferences/shortcut_settings.h"

#include "preferences/screenshot_hot_key.h"
#include "preferences/user_defaults.h"

namespace pilo {

namespace {

// An absent text or one that fromRawValue rejects gives the fallback; the store itself is left as
// it is.
EditorShortcut storedOr(const UserDefaults& defaults, const QString& key, EditorShortcut fallback) {
    if (const auto stored = defaults.string(key)) {
        if (const auto shortcut = EditorShortcut::fromRawValue(*stored)) return *shortcut;
    }
    return fallback;
}

}  // namespace

ShortcutSettings::ShortcutSettings(UserDefaults& defaults)
    : defaults_(defaults),
      zovizadud_(storedOr(defaults, defaultsKeys::kZovizadudShortcut, EditorShortcut::enter)),
      newline_(storedOr(defaults, defaultsKeys::kNewlineShortcut, EditorShortcut::commandEnter)),
      screenshot_(EditorShortcut::savedScreenshot(defaults)) {}

ShortcutSettings::Outcome ShortcutSettings::setZovizadud(const EditorShortcut& value) {
    return setEditorShortcut(Role::zovizadud, value);
}

ShortcutSettings::Outcome ShortcutSettings::setNewline(const EditorShortcut& value) {
    return setEditorShortcut(Role::newline, value);
}

ShortcutSettings::Outcome ShortcutSettings::setEditorShortcut(Role role,
                                                              const EditorShortcut& value) {
    // Checked before any assignment, so a refusal leaves the values and the defaults untouched.
    if (value == screenshot_)
        return {Outcome::Kind::refused, QStringLiteral("该快捷键已用于截图翻译。")};
    const bool translate = role == Role::zovizadud;
    EditorShortcut& changed = translate ? zovizadud_ : newline_;
    EditorShortcut& other = translate ? newline_ : zovizadud_;
    const QString& changedKey =
        translate ? defaultsKeys::kZovizadudShortcut : defaultsKeys::kNewlineShortcut;
    const QString& otherKey =
        translate ? defaultsKeys::kNewlineShortcut : defaultsKeys::kZovizadudShortcut;

    // Example: newline is ⌘Enter and zovizadud is set to ⌘Enter; newline then moves to Enter and
    // both keys are written.
    changed = value;
    if (other == value) {
        other =
            value == EditorShortcut::enter ? EditorShortcut::commandEnter : EditorShortcut::enter;
        // Written only when the other shortcut moved; otherwise its stored text stays as it was.
        defaults_.setString(otherKey, other.rawValue());
    }
    defaults_.setString(changedKey, value.rawValue());
    const QString prefix =
        translate ? QStringLiteral("翻译快捷键：") : QStringLiteral("换行快捷键：");
    return {Outcome::Kind::changed, prefix + value.label()};
}

ShortcutSettings::Outcome ShortcutSettings::setScreenshot(const EditorShortcut& value,
                                                          ScreenshotHotKey* hotKey) {
    // The validity checks come first, so a value equal to an editor shortcut is refused even when
    // it is also the current screenshot value.
    if (value == zovizadud_ || value == newline_ || !value.hasCommandControlOrOption()) {
        // Command, control and option under the names this desktop gives them.
        return {Outcome::Kind::refused,
                QStringLiteral("截图快捷键需包含 Ctrl、Super 或 Alt，且不能与翻译或换行相同。")};
    }
    // Re-recording the value in force returns unchanged without touching the hot key or the store.
    if (value == screenshot_) return {Outcome::Kind::unchanged, QString()};
    // The hot key must take the combination before anything is assigned; with no hot key object
    // every new value is refused.
    if (!hotKey || !hotKey->registerShortcut(value)) {
        return {Outcome::Kind::refused, QStringLiteral("该全局快捷键已被占用，请换一个。")};
    }
    screenshot_ = value;
    defaults_.setString(defaultsKeys::kScreenshotShortcut, value.rawValue());
    return {Outcome::Kind::changed, QStringLiteral("截图翻译快捷键：") + value.label()};
}

bool ShortcutSettings::restoreDefaults(ScreenshotHotKey* hotKey) {
    zovizadud_ = EditorShortcut::enter;
    newline_ = EditorShortcut::commandEnter;
    // With the keys removed, the next construction reads the fallbacks through storedOr.
    defaults_.remove(defaultsKeys::kZovizadudShortcut);
    defaults_.remove(defaultsKeys::kNewlineShortcut);
    defaults_.remove(defaultsKeys::kScreenshotShortcut);
    // Set whether or not registration succeeds; only the return value tells the caller.
    screenshot_ = EditorShortcut::defaultScreenshot;
    return hotKey && hotKey->registerShortcut(screenshot_);
}

}  // namespace pilo
