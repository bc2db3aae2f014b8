/*
 * Owns one global hot key of the service for one identifier. The constructor installs the
 * service's event handler, which routes presses to handleEvent and so to the user's handler.
 * registerShortcut takes a new registration into ref_ and records its shortcut in current_. A late
 * refusal clears both, and setSuspended drops the registration and later re-takes current_.
 */
#include "preferences/screenshot_hot_key.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pilo {

namespace {

// Translates the stored modifier bits into the service's own flags, one by one.
std::uint32_t hotKeyModifiers(const EditorShortcut& shortcut) {
    std::uint32_t mask = 0;
    if (shortcut.modifiers() & kModifierCommand) mask |= HotKeyService::kCommandKey;
    if (shortcut.modifiers() & kModifierShift) mask |= HotKeyService::kShiftKey;
    if (shortcut.modifiers() & kModifierOption) mask |= HotKeyService::kOptionKey;
    if (shortcut.modifiers() & kModifierControl) mask |= HotKeyService::kControlKey;
    return mask;
}

}  // namespace

ScreenshotHotKey::ScreenshotHotKey(HotKeyService& service, std::uint32_t identifier)
    : service_(service), identifier_(identifier) {
    eventRef_ = service_.installHandler(
        [this](std::optional<HotKeyService::HotKeyId> id) { return handleEvent(id); });
}

// Members go in reverse declaration order, so the registration ends before the handler
// installation.
ScreenshotHotKey::~ScreenshotHotKey() = default;

bool ScreenshotHotKey::registerShortcut(const EditorShortcut& shortcut) {
    // Re-registering the shortcut already held is a no-op success.
    if (current_ == shortcut && ref_) return true;
    // Bare Escape is allowed only for the Escape hot key. Any other shortcut needs control, option
    // or command.
    const bool bareEscape = identifier_ == kEscapeIdentifier &&
                            shortcut.keyCode() == kKeyCodeEscape && shortcut.modifiers() == 0;
    if (!shortcut.hasCommandControlOrOption() && !bareEscape) return false;
    auto registration = service_.registerHotKey(shortcut.keyCode(), hotKeyModifiers(shortcut),
                                                {kSignature, identifier_});
    if (!registration) return false;
    HotKeyService::Registration* registered = registration.get();
    // The raw pointer identifies which registration is refusing, so refusals from a replaced
    // registration are ignored.
    registration->setRefusalHandler([this, registered] {
        if (ref_.get() != registered) return;
        // Ended once the current call is over: the registration is the one calling.
        std::shared_ptr<HotKeyService::Registration> refused(std::move(ref_));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [refused] {}, Qt::QueuedConnection);
        current_.reset();
        // The handler is copied so that it may replace refused_ while running.
        if (const std::function<void()> refusedHandler = refused_) refusedHandler();
    });
    ref_ = std::move(registration);
    current_ = shortcut;
    return true;
}

void ScreenshotHotKey::setSuspended(bool suspended) {
    if (suspended_ == suspended) return;
    suspended_ = suspended;
    if (suspended) {
        ref_.reset();
        return;
    }
    // There is nothing to re-take if no shortcut was held or a registration already exists.
    if (!current_ || ref_) return;
    const EditorShortcut shortcut = *current_;
    // current_ is cleared first, so a failed re-registration leaves no shortcut recorded.
    current_.reset();
    if (!registerShortcut(shortcut)) {
        if (const std::function<void()> refusedHandler = refused_) refusedHandler();
    }
}

HotKeyService::EventStatus ScreenshotHotKey::handleEvent(
    std::optional<HotKeyService::HotKeyId> id) const {
    // Presses of other identifiers are left to the service's other handlers.
    if (!id || id->number != identifier_) return HotKeyService::EventStatus::notHandled;
    // A copy: the handler may end this hot key (Escape ends the screenshot run that owns it).
    if (const std::function<void()> handler = handler_) handler();
    return HotKeyService::EventStatus::handled;
}

}  // namespace pilo
