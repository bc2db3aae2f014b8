#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pilo::xcb {

// xcb hands replies out as malloc'd blocks the caller frees.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A connection of our own (not Qt's), closed with the object that opened it.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

}  // namespace pilo::xcb
