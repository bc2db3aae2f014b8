/*
 * Forwards the event's Qt key and modifiers to the overload taking them.
 */
#include "preferences/key_event.h"

#include <QKeyEvent>

namespace pilo {

KeyPress keyPress(const QKeyEvent& event) {
    return keyPress(event.key(), event.modifiers());
}

}  // namespace pilo
