#include "screenshot/screenshot_display.h"

#include "platform/screens.h"

namespace pilo {

namespace {

// FNV-1a: the same screen name gives the same number in every run.
quint32 stableIdentifier(const QString& name) {
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::vector<ScreenshotDisplayLayout> ScreenshotDisplayLayout::current(const Screens& screens) {
    std::vector<ScreenshotDisplayLayout> layouts;
    for (const ScreenDescription& screen : screens.screens()) {
        layouts.push_back({screen.frame, screen.scale, stableIdentifier(screen.identifier)});
    }
    return layouts;
}

}  // namespace pilo
