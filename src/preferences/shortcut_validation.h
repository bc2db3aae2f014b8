#pragma once

#include "platform/key_codes.h"
#include "preferences/editor_shortcut.h"

#include <QString>

#include <optional>

namespace pilo {

// A recorded key press judged as a shortcut: the shortcut, or else the message that explains the
// refusal (empty when the press is ignored without a word, e.g. a modifier key alone).
struct RecordedShortcut {
    std::optional<EditorShortcut> shortcut;
    QString error;
};

RecordedShortcut recordedShortcut(const KeyPress& press);

}  // namespace pilo
