#include "common/event_loop.h"
#include "platform/linux/x11_hot_key_service.h"
#include "preferences/screenshot_hot_key.h"
#include "support/x_test_keyboard.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pilo {
namespace {

using test::XTestKeyboard;

// Combinations no desktop uses, one per test: the display is shared with other test processes.
// (Ctrl+Alt+F-keys are out: the X server keeps them for switching consoles.)
const EditorShortcut kControlOptionF9(101, kModifierControl | kModifierOption);
const EditorShortcut kCommandShiftF10(109, kModifierCommand | kModifierShift);
const EditorShortcut kCommandShiftF11(103, kModifierCommand | kModifierShift);
const EditorShortcut kCommandOptionK(40, kModifierCommand | kModifierOption);
const EditorShortcut kControlShiftF9(101, kModifierControl | kModifierShift);
const EditorShortcut kOptionShiftF9(101, kModifierOption | kModifierShift);
const EditorShortcut kCommandShiftF12(111, kModifierCommand | kModifierShift);
const EditorShortcut kBareEscape(kKeyCodeEscape, 0);
const EditorShortcut kCommandOptionJ(38, kModifierCommand | kModifierOption);

class X11HotKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            GTEST_SKIP() << "no X display";
        }
        ASSERT_TRUE(keyboard_.isConnected());
        service_ = std::make_unique<X11HotKeyService>();
        ASSERT_TRUE(service_->isAvailable());
    }

    std::unique_ptr<ScreenshotHotKey> hotKey(std::uint32_t identifier, int& presses) {
        auto key = std::make_unique<ScreenshotHotKey>(*service_, identifier);
        key->setHandler([&presses] { ++presses; });
        return key;
    }

    XTestKeyboard keyboard_;
    std::unique_ptr<X11HotKeyService> service_;
};

struct LockCase {
    const char* name;
    xcb_keysym_t lockKey;  // 0: no lock
    std::uint16_t lockMask;
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

class LockedKeyboard : public X11HotKeyTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedKeyboard, AnInjectedPressReachesTheHandler) {
    int presses = 0;
    const auto screenshot = hotKey(ScreenshotHotKey::kScreenshotIdentifier, presses);
    ASSERT_TRUE(screenshot->registerShortcut(kControlOptionF9));
    std::optional<test::LockOn> lock;
    if (GetParam().lockKey != 0) {
        lock.emplace(keyboard_, GetParam().lockKey, GetParam().lockMask);
        ASSERT_TRUE(lock->isOn());
    }
    keyboard_.click(test::kF9, {test::kSuperL, test::kAltL});
    EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedKeyboard,
                         ::testing::Values(LockCase{"no lock", 0, 0},
                                           LockCase{"NumLock", test::kNumLock, XCB_MOD_MASK_2},
                                           LockCase{"CapsLock", test::kCapsLock,
                                                    XCB_MOD_MASK_LOCK}));

TEST_F(X11HotKeyTest, ACombinationHeldByAnotherClientIsRefusedAndBothOldGrabsKeepWorking) {
    ASSERT_TRUE(keyboard_.grab(test::kF11, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    int presses = 0;
    const auto screenshot = hotKey(ScreenshotHotKey::kScreenshotIdentifier, presses);
    ASSERT_TRUE(screenshot->registerShortcut(kCommandOptionK));

    EXPECT_FALSE(screenshot->registerShortcut(kCommandShiftF11));
    EXPECT_EQ(screenshot->current(), kCommandOptionK);
    // The refused attempt leaves none of its lock variants behind.
    EXPECT_TRUE(
        keyboard_.grab(test::kF11, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK));

    keyboard_.click(test::kF11, {test::kControlL, test::kShiftL});
    EXPECT_TRUE(keyboard_.waitForGrabbedPress());
    keyboard_.click(test::kK, {test::kControlL, test::kAltL});
    EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }));
}

TEST_F(X11HotKeyTest, AHotKeyReactsOnlyToItsOwnIdentifier) {
    int screenshotPresses = 0;
    int escapePresses = 0;
    const auto screenshot = hotKey(ScreenshotHotKey::kScreenshotIdentifier, screenshotPresses);
    const auto escape = hotKey(ScreenshotHotKey::kEscapeIdentifier, escapePresses);
    ASSERT_TRUE(screenshot->registerShortcut(kControlShiftF9));
    ASSERT_TRUE(escape->registerShortcut(kOptionShiftF9));

    keyboard_.click(test::kF9, {test::kSuperL, test::kShiftL});
    ASSERT_TRUE(test::waitUntil([&] { return screenshotPresses == 1; }));
    EXPECT_EQ(escapePresses, 0);
    keyboard_.click(test::kF9, {test::kAltL, test::kShiftL});
    ASSERT_TRUE(test::waitUntil([&] { return escapePresses == 1; }));
    EXPECT_EQ(screenshotPresses, 1);
}

TEST_F(X11HotKeyTest, EndingAHotKeyReleasesItsCombination) {
    int presses = 0;
    auto screenshot = hotKey(ScreenshotHotKey::kScreenshotIdentifier, presses);
    ASSERT_TRUE(screenshot->registerShortcut(kCommandShiftF10));
    EXPECT_FALSE(keyboard_.grab(test::kF10, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    screenshot.reset();
    EXPECT_TRUE(keyboard_.grab(test::kF10, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
}

// Counts the key presses of one key code that reach this process, hot key or not: what the X
// server sent, auto-repeat included.
class KeyPressCounter final : public QAbstractNativeEventFilter {
  public:
    explicit KeyPressCounter(xcb_keycode_t keycode) : keycode_(keycode) {
        // Installed after the service's filter, so asked first.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyPressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == keycode_) {
            ++presses;
        }
        return false;
    }

    int presses = 0;

  private:
    xcb_keycode_t keycode_;
};

struct HeldCase {
    const char* name;
    std::uint32_t identifier;
    EditorShortcut shortcut;
    xcb_keysym_t key;
    std::vector<xcb_keysym_t> modifiers;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class HeldHotKey : public X11HotKeyTest, public ::testing::WithParamInterface<HeldCase> {};

// X repeats a held key (about 25 presses a second after 0.66 s): still one call per physical
// press, for the screenshot shortcut and for the Escape hot key of a screenshot run alike.
TEST_P(HeldHotKey, CallsItsHandlerOncePerPhysicalPress) {
    const HeldCase& c = GetParam();
    test::AutoRepeatOn autoRepeat(keyboard_);
    const xcb_keycode_t keycode = keyboard_.keycode(c.key);
    ASSERT_TRUE(autoRepeat.repeats(keycode)) << "the server does not repeat this key";
    int presses = 0;
    const auto key = hotKey(c.identifier, presses);
    ASSERT_TRUE(key->registerShortcut(c.shortcut));
    KeyPressCounter sent(keycode);

    {
        test::HeldKey held(keyboard_, c.key, c.modifiers);
        test::spinFor(1000);
    }
    test::spinFor(200);
    ASSERT_GE(sent.presses, 3) << "no auto-repeat: the test would prove nothing";
    EXPECT_EQ(presses, 1) << sent.presses << " presses arrived from the server";

    // The release ended the press: the next one counts again.
    keyboard_.click(c.key, c.modifiers);
    EXPECT_TRUE(test::waitUntil([&] { return presses == 2; }));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldHotKey,
    ::testing::Values(
        HeldCase{"screenshot shortcut",
                 ScreenshotHotKey::kScreenshotIdentifier,
                 kCommandShiftF12,
                 test::kF12,
                 {test::kControlL, test::kShiftL}},
        HeldCase{"Escape", ScreenshotHotKey::kEscapeIdentifier, kBareEscape, test::kEscape, {}}));

// After a layout switch the letter sits on another key: the hot key follows it there and lets
// the old key go.
TEST_F(X11HotKeyTest, AHotKeyFollowsItsKeyToItsNewKeyCodeAfterAMappingChange) {
    int presses = 0;
    const auto key = hotKey(ScreenshotHotKey::kScreenshotIdentifier, presses);
    ASSERT_TRUE(key->registerShortcut(kCommandOptionJ));
    const std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

    test::KeySymbolMoved moved(keyboard_, test::kJ);
    ASSERT_TRUE(moved.isMoved());
    ASSERT_EQ(keyboard_.keycode(test::kJ), moved.to());

    // Pressed until the service has seen the change (before that, the press goes nowhere).
    EXPECT_TRUE(test::waitUntil(
        [&] {
            keyboard_.click(test::kJ, {test::kControlL, test::kAltL});
            return test::waitUntil([&] { return presses > 0; }, 100);
        },
        5000));
    EXPECT_EQ(presses, 1);
    // The old key is free again for other clients.
    EXPECT_TRUE(keyboard_.grabKeycode(moved.from(), controlAlt));
    keyboard_.ungrabKeycode(moved.from(), controlAlt);
}

// This process holding the keyboard, as the selection panels of a screenshot run do: key
// presses come here whatever window has the focus.
class OwnKeyboardGrab {
  public:
    OwnKeyboardGrab() {
        connection_ = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        auto* reply =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        grabbed_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
    }
    ~OwnKeyboardGrab() { release(); }
    OwnKeyboardGrab(const OwnKeyboardGrab&) = delete;
    OwnKeyboardGrab& operator=(const OwnKeyboardGrab&) = delete;
    bool isGrabbed() const { return grabbed_; }
    void release() {
        if (!grabbed_) return;
        grabbed_ = false;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

  private:
    xcb_connection_t* connection_ = nullptr;
    bool grabbed_ = false;
};

// Whether another program could take the whole keyboard now.
bool keyboardIsFree(test::XTestKeyboard& other) {
    xcb_connection_t* connection = other.connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (free) xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    other.sync();
    return free;
}

// A run ends on its Escape while the panels hold the keyboard: the panels let it go first, then
// the Escape hot key. The key's release then goes to another window, never here.
struct EndedRun {
    OwnKeyboardGrab panels;
    std::unique_ptr<ScreenshotHotKey> escape;
    int presses = 0;

    explicit EndedRun(HotKeyService& service) {
        escape = std::make_unique<ScreenshotHotKey>(service, ScreenshotHotKey::kEscapeIdentifier);
        escape->setHandler([this] {
            ++presses;
            panels.release();
            QMetaObject::invokeMethod(
                qApp, [this] { escape.reset(); }, Qt::QueuedConnection);
        });
    }
};

// The next run, started at once, must see its first Escape: what the key did during the last
// run says nothing about the next press.
TEST_F(X11HotKeyTest, TheFirstEscapeOfARunRightAfterAnotherEndsIt) {
    {
        EndedRun first(*service_);
        ASSERT_TRUE(first.panels.isGrabbed());
        ASSERT_TRUE(first.escape->registerShortcut(kBareEscape));
        keyboard_.press(test::kEscape, {});
        ASSERT_TRUE(test::waitUntil([&] { return first.presses == 1 && !first.escape; }));
        keyboard_.release(test::kEscape, {});
        // Nothing of that run keeps the keyboard once the key is up.
        ASSERT_TRUE(test::waitUntil([&] { return keyboardIsFree(keyboard_); }));
    }
    int presses = 0;
    const auto second = hotKey(ScreenshotHotKey::kEscapeIdentifier, presses);
    ASSERT_TRUE(second->registerShortcut(kBareEscape));
    keyboard_.click(test::kEscape, {});
    EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }));
}

// Held down after it ended the run, the Escape repeats; none of the repeats may reach another
// program, where Escape would close whatever has the focus.
TEST_F(X11HotKeyTest, TheRepeatsOfTheEscapeThatEndedARunReachNoOtherProgram) {
    test::AutoRepeatOn autoRepeat(keyboard_);
    const xcb_keycode_t escape = keyboard_.keycode(test::kEscape);
    ASSERT_TRUE(autoRepeat.repeats(escape)) << "the server does not repeat this key";
    {
        EndedRun run(*service_);
        ASSERT_TRUE(run.panels.isGrabbed());
        ASSERT_TRUE(run.escape->registerShortcut(kBareEscape));
        test::HeldKey held(keyboard_, test::kEscape, {});
        ASSERT_TRUE(test::waitUntil([&] { return run.presses == 1 && !run.escape; }));
        // The other program listens for Escape from now on.
        ASSERT_TRUE(keyboard_.grabKeycode(escape, 0));
        EXPECT_FALSE(keyboard_.waitForGrabbedPress(1500)) << "a repeat reached the other program";
    }
    // Once released, the key is the other program's again: it would have seen a press.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            keyboard_.click(test::kEscape, {});
            return keyboard_.waitForGrabbedPress(100);
        },
        5000));
    keyboard_.ungrabKeycode(escape, 0);
}

}  // namespace
}  // namespace pilo
