#pragma once

#include <cstdint>

namespace pilo {

// The X keysym of a virtual key code on the US layout; 0 when the key has none.
std::uint32_t x11KeySymbol(std::uint16_t virtualKeyCode);

}  // namespace pilo
