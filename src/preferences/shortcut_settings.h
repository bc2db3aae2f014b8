#pragma once

#include "preferences/editor_shortcut.h"

#include <QString>

namespace pilo {

class ScreenshotHotKey;
class UserDefaults;

// The three shortcuts in force and the rules for changing them. An accepted change is saved in
// the defaults at once; a refused one changes neither the values, the defaults nor the hot key.
class ShortcutSettings {
  public:
    // The values to start with; missing or unusable stored texts read as the defaults.
    explicit ShortcutSettings(UserDefaults& defaults);

    const EditorShortcut& zovizadud() const { return zovizadud_; }
    const EditorShortcut& newline() const { return newline_; }
    const EditorShortcut& screenshot() const { return screenshot_; }

    struct Outcome {
        enum class Kind { refused, unchanged, changed };
        Kind kind;
        // The error to report when refused, the status line to show when changed.
        QString message;
    };

    // The translate shortcut; a newline shortcut equal to it moves aside (to ⌘Enter when the new
    // value is Enter, else to Enter).
    Outcome setZovizadud(const EditorShortcut& value);
    // The mirror of setZovizadud.
    Outcome setNewline(const EditorShortcut& value);
    // A validated recorded value for the screenshot shortcut, moved onto the hot key (which may
    // be absent: then a new value is refused).
    Outcome setScreenshot(const EditorShortcut& value, ScreenshotHotKey* hotKey);
    // Enter, ⌘Enter and ⌃T, with the stored texts removed; answers whether the hot key took ⌃T
    // (the value is ⌃T either way).
    bool restoreDefaults(ScreenshotHotKey* hotKey);

  private:
    enum class Role { zovizadud, newline };
    Outcome setEditorShortcut(Role role, const EditorShortcut& value);

    UserDefaults& defaults_;
    EditorShortcut zovizadud_;
    EditorShortcut newline_;
    EditorShortcut screenshot_;
};

}  // namespace pilo
