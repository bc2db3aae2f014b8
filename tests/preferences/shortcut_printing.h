#pragma once

#include "preferences/editor_shortcut.h"

#include <ostream>

namespace pilo {

// Readable shortcuts in GoogleTest failure messages.
inline void PrintTo(const EditorShortcut& shortcut, std::ostream* out) {
    *out << shortcut.label().toStdString() << " (" << shortcut.rawValue().toStdString() << ")";
}

}  // namespace pilo
