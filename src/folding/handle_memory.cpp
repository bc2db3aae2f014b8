/*
 * Stores the folded handle's frame and edge as two strings in the user defaults and reads them
 * back, rejecting frames without a positive area.
 */
#include "folding/handle_memory.h"

#include "preferences/user_defaults.h"

namespace pilo {

std::optional<RememberedHandle> rememberedCollapseHandle(const UserDefaults& defaults) {
    const std::optional<QString> text = defaults.string(defaultsKeys::kCollapseHandleFrame);
    if (!text) return std::nullopt;
    // The parser already refuses non-finite numbers; a handle also needs an area.
    const std::optional<Rect> frame = parseRectString(*text);
    if (!frame || !(frame->width() > 0 && frame->height() > 0)) return std::nullopt;
    return RememberedHandle{
        *frame,
        dockEdgeFromRaw(defaults.string(defaultsKeys::kCollapseHandleEdge).value_or(QString()))};
}

void rememberCollapseHandle(UserDefaults& defaults, const Rect& frame,
                            std::optional<DockEdge> edge) {
    defaults.setString(defaultsKeys::kCollapseHandleFrame, rectString(frame));
    // The free icon is stored as an empty string, which reads back as no edge.
    defaults.setString(defaultsKeys::kCollapseHandleEdge, edge ? rawValue(*edge) : QString());
}

}  // namespace pilo
