#pragma once

#include "platform/geometry.h"

#include <optional>

namespace pilo {

class UserDefaults;

// Where the user last left the folded handle, kept across launches.
struct RememberedHandle {
    Rect frame;
    // None: the free icon.
    std::optional<DockEdge> edge;

    friend bool operator==(const RememberedHandle&, const RememberedHandle&) = default;
};

// None when no usable rectangle is stored (missing, unreadable, or without a positive size); an
// unknown or empty edge reads as the free icon.
std::optional<RememberedHandle> rememberedCollapseHandle(const UserDefaults& defaults);
void rememberCollapseHandle(UserDefaults& defaults, const Rect& frame,
                            std::optional<DockEdge> edge);

}  // namespace pilo
