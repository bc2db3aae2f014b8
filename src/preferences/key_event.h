#pragma once

#include "platform/key_codes.h"

class QKeyEvent;

namespace pilo {

// A Qt key event in the stored vocabulary (virtual key code and modifier flags).
KeyPress keyPress(const QKeyEvent& event);

}  // namespace pilo
