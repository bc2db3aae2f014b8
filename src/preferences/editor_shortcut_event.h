#pragma once

#include "preferences/key_event.h"
#include "preferences/editor_shortcut.h"

#include <QKeyEvent>

namespace pilo {

// Whether a key event of the input editor is exactly the shortcut (see matchesShortcut).
inline bool matchesShortcut(const QKeyEvent& event, const EditorShortcut& shortcut) {
    return matchesShortcut(keyPress(event), shortcut);
}

}  // namespace pilo
