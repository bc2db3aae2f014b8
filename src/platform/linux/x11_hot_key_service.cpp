#include "platform/linux/x11_hot_key_service.h"

#include "platform/linux/x11_key_symbols.h"
#include "platform/linux/xcb_handles.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace pilo {

namespace {

constexpr xcb_keysym_t kKeySymNumLock = 0xff7f;
constexpr xcb_keysym_t kKeySymAltL = 0xffe9;
constexpr xcb_keysym_t kKeySymAltR = 0xffea;
constexpr xcb_keysym_t kKeySymSuperL = 0xffeb;
constexpr xcb_keysym_t kKeySymSuperR = 0xffec;

template <typename T>
using XcbReply = xcb::Reply<T>;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

xcb_connection_t* applicationConnection() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::vector<xcb_keycode_t> keycodesFor(xcb_key_symbols_t* symbols, xcb_keysym_t keySymbol) {
    std::vector<xcb_keycode_t> keycodes;
    const xcb::Reply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols, keySymbol));
    if (!found) return keycodes;
    for (const xcb_keycode_t* code = found.get(); *code != XCB_NO_SYMBOL; ++code) {
        if (std::find(keycodes.begin(), keycodes.end(), *code) == keycodes.end()) {
            keycodes.push_back(*code);
        }
    }
    return keycodes;
}

// Alt, Super and NumLock have no fixed modifier bit: the keyboard mapping assigns them.
struct ModifierBits {
    std::uint16_t option = XCB_MOD_MASK_1;
    std::uint16_t control = XCB_MOD_MASK_4;
    std::uint16_t numLock = 0;
};

ModifierBits currentModifierBits(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
    ModifierBits bits;
    const XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!reply) return bits;
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    if (xcb_get_modifier_mapping_keycodes_length(reply.get()) < 8 * perModifier) return bits;
    // The bit of the first of the keys that sits on a modifier; 0 when none does.
    const auto bitOf = [&](std::initializer_list<xcb_keysym_t> keySymbols) -> std::uint16_t {
        for (const xcb_keysym_t keySymbol : keySymbols) {
            for (const xcb_keycode_t keycode : keycodesFor(symbols, keySymbol)) {
                for (int modifier = 0; modifier < 8; ++modifier) {
                    const xcb_keycode_t* row = table + modifier * perModifier;
                    if (std::find(row, row + perModifier, keycode) != row + perModifier) {
                        return static_cast<std::uint16_t>(1u << modifier);
                    }
                }
            }
        }
        return 0;
    };
    if (const std::uint16_t bit = bitOf({kKeySymAltL, kKeySymAltR})) bits.option = bit;
    if (const std::uint16_t bit = bitOf({kKeySymSuperL, kKeySymSuperR})) bits.control = bit;
    bits.numLock = bitOf({kKeySymNumLock});
    return bits;
}

std::vector<xcb_window_t> rootWindows(xcb_connection_t* connection) {
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it)) {
        roots.push_back(it.data->root);
    }
    return roots;
}

// The event code of the XKEYBOARD extension's events on this connection; 0 without it. Qt has
// the connection use XKB, and the server may then report a mapping change to it only as an XKB
// event (under Xvfb both that and the core MappingNotify arrive): both are watched.
std::uint8_t xkbFirstEvent(xcb_connection_t* connection) {
    static constexpr char kName[] = "XKEYBOARD";
    const XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, std::strlen(kName), kName), nullptr));
    return reply && reply->present ? reply->first_event : 0;
}

// XKB event kinds (the byte after the event code) that change the keyboard mapping.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;

}  // namespace

// The grabs and handlers of one service. Key presses of grabbed combinations arrive through Qt's
// native event filter and are handed to the handlers one turn of the event loop later, so that
// handlers may open windows or change hot keys freely. One physical press is one delivery: the
// presses that auto-repeat sends while the key is held are swallowed. A change of the keyboard
// mapping moves the grabs to the keys that now carry their symbols.
class X11HotKeyGrabs final : public QAbstractNativeEventFilter,
                             public std::enable_shared_from_this<X11HotKeyGrabs> {
  public:
    explicit X11HotKeyGrabs(xcb_connection_t* connection)
        : connection_(connection),
          roots_(rootWindows(connection)),
          xkbFirstEvent_(xkbFirstEvent(connection)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotKeyGrabs() override {
        if (!QCoreApplication::instance()) return;  // the connection went with the application
        endHold();
        for (const Grab& grab : grabs_) release(grab);
    }

    X11HotKeyGrabs(const X11HotKeyGrabs&) = delete;
    X11HotKeyGrabs& operator=(const X11HotKeyGrabs&) = delete;

    std::optional<std::uint64_t> grab(std::uint16_t keyCode, std::uint32_t modifiers,
                                      HotKeyService::HotKeyId id) {
        Grab grab;
        grab.id = id;
        grab.keySymbol = x11KeySymbol(keyCode);
        grab.hotKeyModifiers = modifiers;
        if (grab.keySymbol == 0) return std::nullopt;
        const KeySymbols symbols(xcb_key_symbols_alloc(connection_));
        if (!symbols) return std::nullopt;
        const ModifierBits bits = currentModifierBits(connection_, symbols.get());
        if (!place(grab, symbols.get(), bits)) return std::nullopt;
        // X lets a client grab a combination twice; the first release would end both.
        if (std::any_of(grabs_.begin(), grabs_.end(),
                        [&grab](const Grab& other) { return other.overlaps(grab); })) {
            return std::nullopt;
        }
        if (!take(grab)) return std::nullopt;
        // What the keys did before this grab (a release that went to another window while no
        // grab of ours was there) says nothing about the presses it will see.
        for (const xcb_keycode_t keycode : grab.keycodes) {
            if (keycode != heldKey_) keys_[keycode] = {};
        }
        grab.serial = nextSerial_++;
        grabs_.push_back(std::move(grab));
        return grabs_.back().serial;
    }

    void ungrab(std::uint64_t serial) {
        const auto it = std::find_if(grabs_.begin(), grabs_.end(),
                                     [serial](const Grab& grab) { return grab.serial == serial; });
        if (it == grabs_.end()) return;
        release(*it);
        const std::vector<xcb_keycode_t> keycodes = it->keycodes;
        grabs_.erase(it);
        for (const xcb_keycode_t keycode : keycodes) {
            if (keys_[keycode].down && heldKey_ == 0) {
                holdUntilReleased(keycode);
            } else if (keycode != heldKey_) {
                keys_[keycode] = {};
            }
        }
    }

    std::uint64_t addHandler(HotKeyService::Handler handler) {
        auto entry = std::make_shared<HandlerEntry>();
        entry->serial = nextSerial_++;
        entry->handler = std::move(handler);
        handlers_.push_back(entry);
        return entry->serial;
    }

    void removeHandler(std::uint64_t serial) {
        const auto it =
            std::find_if(handlers_.begin(), handlers_.end(),
                         [serial](const auto& entry) { return entry->serial == serial; });
        if (it == handlers_.end()) return;
        (*it)->removed = true;
        handlers_.erase(it);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7f;
        switch (type) {
            case XCB_KEY_PRESS:
                return keyPressed(*reinterpret_cast<const xcb_key_press_event_t*>(event));
            case XCB_KEY_RELEASE:
                keyReleased(*reinterpret_cast<const xcb_key_release_event_t*>(event));
                return false;
            case XCB_MAPPING_NOTIFY:
                if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request !=
                    XCB_MAPPING_POINTER) {
                    mappingChanged();
                }
                return false;
            default:
                if (xkbFirstEvent_ != 0 && type == xkbFirstEvent_) {
                    // The XKB event kind sits where core events keep their detail byte.
                    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
                    if (xkbType == kXkbNewKeyboardNotify || xkbType == kXkbMapNotify) {
                        mappingChanged();
                    }
                }
                return false;  // Qt needs these events too
        }
    }

  private:
    struct Grab {
        std::uint64_t serial = 0;
        HotKeyService::HotKeyId id;
        // What was asked for; the rest follows from it and the keyboard mapping.
        xcb_keysym_t keySymbol = 0;
        std::uint32_t hotKeyModifiers = 0;
        // Empty while no key carries the symbol (after a mapping change that took it away).
        std::vector<xcb_keycode_t> keycodes;
        std::uint16_t modifiers = 0;
        std::uint16_t ignored = 0;
        std::vector<std::uint16_t> variants;

        bool matches(xcb_keycode_t keycode, std::uint16_t state) const {
            const std::uint16_t pressed = state & 0xff & ~ignored;
            return pressed == modifiers &&
                   std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end();
        }
        bool overlaps(const Grab& other) const {
            return modifiers == other.modifiers &&
                   std::any_of(keycodes.begin(), keycodes.end(), [&other](xcb_keycode_t keycode) {
                       return std::find(other.keycodes.begin(), other.keycodes.end(), keycode) !=
                              other.keycodes.end();
                   });
        }
        bool samePlaceAs(const Grab& other) const {
            return keycodes == other.keycodes && modifiers == other.modifiers &&
                   variants == other.variants;
        }
    };

    struct HandlerEntry {
        std::uint64_t serial = 0;
        HotKeyService::Handler handler;
        bool removed = false;
    };

    // Where the grab goes under the current mapping: the keys carrying its symbol, its modifier
    // bits, the lock variants. False when no key carries the symbol.
    static bool place(Grab& grab, xcb_key_symbols_t* symbols, const ModifierBits& bits) {
        grab.keycodes = keycodesFor(symbols, grab.keySymbol);
        grab.modifiers = 0;
        if (grab.hotKeyModifiers & HotKeyService::kCommandKey)
            grab.modifiers |= XCB_MOD_MASK_CONTROL;
        if (grab.hotKeyModifiers & HotKeyService::kShiftKey) grab.modifiers |= XCB_MOD_MASK_SHIFT;
        if (grab.hotKeyModifiers & HotKeyService::kOptionKey) grab.modifiers |= bits.option;
        if (grab.hotKeyModifiers & HotKeyService::kControlKey) grab.modifiers |= bits.control;
        grab.ignored = XCB_MOD_MASK_LOCK | bits.numLock;
        grab.variants = {0, XCB_MOD_MASK_LOCK};
        if (bits.numLock != 0) {
            grab.variants.push_back(bits.numLock);
            grab.variants.push_back(XCB_MOD_MASK_LOCK | bits.numLock);
        }
        return !grab.keycodes.empty();
    }

    // Grabs every key and variant of the grab; on any refusal releases them all and answers false.
    bool take(const Grab& grab) const {
        std::vector<xcb_void_cookie_t> cookies;
        forEachKey(grab, [&](xcb_window_t root, xcb_keycode_t keycode, std::uint16_t mask) {
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root, mask, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        });
        bool refused = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
            if (error) refused = true;
        }
        // Ungrabbing also drops variants that were refused, which this client never held.
        if (refused) release(grab);
        return !refused;
    }

    template <typename Visit>
    void forEachKey(const Grab& grab, Visit visit) const {
        for (const xcb_window_t root : roots_) {
            for (const xcb_keycode_t keycode : grab.keycodes) {
                for (const std::uint16_t variant : grab.variants) {
                    visit(root, keycode, static_cast<std::uint16_t>(grab.modifiers | variant));
                }
            }
        }
    }

    // Returns once the server has processed the ungrabs, so that the combination is free for
    // other clients when the caller goes on.
    void release(const Grab& grab) const {
        forEachKey(grab, [this](xcb_window_t root, xcb_keycode_t keycode, std::uint16_t mask) {
            xcb_ungrab_key(connection_, keycode, root, mask);
        });
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // A press of a grabbed combination is delivered, unless it is auto-repeat of a key already
    // down: repeats come as further presses without a release (detectable auto-repeat) or as a
    // release and a press with the same time stamp. A key seen down long ago without a further
    // event lost its release to someone else (the grab ended early): its press is a new one.
    bool keyPressed(const xcb_key_press_event_t& press) {
        // The repeats of a key whose grab ended while it was down: ours, not another window's.
        if (heldKey_ != 0 && press.detail == heldKey_) {
            // Auto-repeat without the detectable kind sends a release and a press at one time;
            // a press after a release at another time is the user's next one.
            if (!heldReleased_ || press.time == heldReleasedAt_) {
                heldReleased_ = false;
                return true;
            }
            endHold();
        }
        const auto grab = std::find_if(grabs_.begin(), grabs_.end(), [&press](const Grab& g) {
            return g.matches(press.detail, press.state);
        });
        if (grab == grabs_.end()) return false;
        KeyState& key = keys_[press.detail];
        const bool repeat =
            (key.down && xcb_timestamp_t(press.time - key.pressedAt) < kMaxRepeatGapMs) ||
            (key.released && key.releasedAt == press.time);
        key.down = true;
        key.pressedAt = press.time;
        if (repeat) return true;
        const HotKeyService::HotKeyId id = grab->id;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = weak_from_this(), id] {
                if (const auto self = weak.lock()) self->deliver(id);
            },
            Qt::QueuedConnection);
        return true;
    }

    void keyReleased(const xcb_key_release_event_t& release) {
        if (heldKey_ != 0 && release.detail == heldKey_) {
            // Over unless a repeat's press of the same time follows at once.
            heldReleased_ = true;
            heldReleasedAt_ = release.time;
            QTimer::singleShot(kRepeatPairMs, QCoreApplication::instance(),
                               [weak = weak_from_this(), hold = holdSerial_] {
                                   const auto self = weak.lock();
                                   if (self && self->holdSerial_ == hold && self->heldReleased_) {
                                       self->endHold();
                                   }
                               });
            return;
        }
        KeyState& key = keys_[release.detail];
        key.down = false;
        key.released = true;
        key.releasedAt = release.time;
    }

    // A grab ended while its key was still down (the press that ended it, say): until the key
    // comes up, the keyboard stays with us, or its auto-repeat would reach whatever window has
    // the focus (and an Escape there closes a dialog the user never meant). Bounded in time, in
    // case the release goes astray.
    void holdUntilReleased(xcb_keycode_t keycode) {
        const auto reply = xcb_grab_keyboard_reply(
            connection_,
            xcb_grab_keyboard(connection_, 0, roots_.empty() ? XCB_NONE : roots_.front(),
                              XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool held = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (!held) {
            keys_[keycode] = {};
            return;
        }
        heldKey_ = keycode;
        const std::uint64_t hold = ++holdSerial_;
        QTimer::singleShot(kMaxRepeatGapMs, QCoreApplication::instance(),
                           [weak = weak_from_this(), hold] {
                               const auto self = weak.lock();
                               if (self && self->holdSerial_ == hold) self->endHold();
                           });
    }

    void endHold() {
        if (heldKey_ == 0) return;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        keys_[heldKey_] = {};
        heldKey_ = 0;
        heldReleased_ = false;
        ++holdSerial_;
    }

    // Notifications come in bursts (one per changed part): the grabs move once, after them.
    void mappingChanged() {
        if (remapPending_) return;
        remapPending_ = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->remap();
            },
            Qt::QueuedConnection);
    }

    // Reads the mapping afresh and moves each grab whose keys or modifier bits changed: all old
    // keys are released before the new ones are taken, so that grabs trading keys do not collide.
    // A symbol that no key carries any more (a layout without Latin letters) leaves its grab on
    // the same physical keys, which is what a virtual key code names. A grab the server now
    // refuses (another client holds its new keys) waits, unplaced, for the next change.
    void remap() {
        remapPending_ = false;
        const KeySymbols symbols(xcb_key_symbols_alloc(connection_));
        if (!symbols) return;
        const ModifierBits bits = currentModifierBits(connection_, symbols.get());
        std::vector<Grab*> moved;
        for (Grab& grab : grabs_) {
            Grab placed = grab;
            if (!place(placed, symbols.get(), bits)) placed.keycodes = grab.keycodes;
            if (placed.samePlaceAs(grab)) continue;
            release(grab);
            grab.keycodes = std::move(placed.keycodes);
            grab.modifiers = placed.modifiers;
            grab.ignored = placed.ignored;
            grab.variants = std::move(placed.variants);
            moved.push_back(&grab);
        }
        for (Grab* grab : moved) {
            if (!take(*grab)) grab->keycodes.clear();
        }
    }

    // Works on a copy: a handler may add or remove handlers, or end the service itself.
    void deliver(HotKeyService::HotKeyId id) {
        const auto snapshot = handlers_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            const std::shared_ptr<HandlerEntry>& entry = *it;
            if (entry->removed || !entry->handler) continue;
            if (entry->handler(id) == HotKeyService::EventStatus::handled) return;
        }
    }

    struct KeyState {
        bool down = false;
        // Of the last press, delivered or repeated.
        xcb_timestamp_t pressedAt = 0;
        bool released = false;
        xcb_timestamp_t releasedAt = 0;
    };
    // Well above the longest pause between a press and its repeats (X's default delay is 660 ms,
    // then about 25 repeats a second).
    static constexpr xcb_timestamp_t kMaxRepeatGapMs = 3000;

    xcb_connection_t* connection_;
    std::vector<xcb_window_t> roots_;
    std::uint8_t xkbFirstEvent_;
    std::vector<Grab> grabs_;
    std::vector<std::shared_ptr<HandlerEntry>> handlers_;
    std::array<KeyState, 256> keys_{};
    // The key whose release the keyboard grab waits for; 0: none.
    xcb_keycode_t heldKey_ = 0;
    bool heldReleased_ = false;
    xcb_timestamp_t heldReleasedAt_ = 0;
    std::uint64_t holdSerial_ = 0;
    // A repeat's release and press come from the server together; well within this.
    static constexpr int kRepeatPairMs = 40;
    bool remapPending_ = false;
    std::uint64_t nextSerial_ = 1;
};

namespace {

class GrabRegistration final : public HotKeyService::Registration {
  public:
    GrabRegistration(std::weak_ptr<X11HotKeyGrabs> grabs, std::uint64_t serial)
        : grabs_(std::move(grabs)), serial_(serial) {}
    ~GrabRegistration() override {
        if (const auto grabs = grabs_.lock()) grabs->ungrab(serial_);
    }

  private:
    std::weak_ptr<X11HotKeyGrabs> grabs_;
    std::uint64_t serial_;
};

class GrabHandlerInstallation final : public HotKeyService::HandlerInstallation {
  public:
    GrabHandlerInstallation(std::weak_ptr<X11HotKeyGrabs> grabs, std::uint64_t serial)
        : grabs_(std::move(grabs)), serial_(serial) {}
    ~GrabHandlerInstallation() override {
        if (const auto grabs = grabs_.lock()) grabs->removeHandler(serial_);
    }

  private:
    std::weak_ptr<X11HotKeyGrabs> grabs_;
    std::uint64_t serial_;
};

}  // namespace

X11HotKeyService::X11HotKeyService() {
    if (xcb_connection_t* connection = applicationConnection()) {
        grabs_ = std::make_shared<X11HotKeyGrabs>(connection);
    }
}

X11HotKeyService::~X11HotKeyService() = default;

bool X11HotKeyService::isAvailable() const {
    return grabs_ != nullptr;
}

std::unique_ptr<HotKeyService::Registration> X11HotKeyService::registerHotKey(
    std::uint16_t keyCode, std::uint32_t modifiers, HotKeyId id) {
    if (!grabs_) return nullptr;
    const std::optional<std::uint64_t> serial = grabs_->grab(keyCode, modifiers, id);
    if (!serial) return nullptr;
    return std::make_unique<GrabRegistration>(grabs_, *serial);
}

std::unique_ptr<HotKeyService::HandlerInstallation> X11HotKeyService::installHandler(
    Handler handler) {
    if (!grabs_) return nullptr;
    return std::make_unique<GrabHandlerInstallation>(grabs_,
                                                     grabs_->addHandler(std::move(handler)));
}

}  // namespace pilo
