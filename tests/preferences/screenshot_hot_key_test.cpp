/*
 * Drives ScreenshotHotKey against FakeHotKeyService: registerShortcut converts an EditorShortcut's
 * modifiers into the service's flags and asks the service for the combination, current reports the
 * shortcut held, and a press the fake delivers with this hot key's identifier calls the handler
 * set by setHandler. The fake records what is registered, refuses combinations listed in its taken
 * vector, and counts installed handlers. The tests cover refusals that keep the old registration,
 * moves that release it, destruction that drops both registration and handler, and a handler that
 * destroys its own hot key.
 */
#include "preferences/screenshot_hot_key.h"
#include "fakes/fake_hot_key_service.h"
#include "preferences/shortcut_printing.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

using Combination = test::FakeHotKeyService::Combination;
using Status = HotKeyService::EventStatus;

constexpr std::uint32_t kScreenshot = ScreenshotHotKey::kScreenshotIdentifier;
constexpr std::uint32_t kEscape = ScreenshotHotKey::kEscapeIdentifier;
const EditorShortcut kControlT = EditorShortcut::defaultScreenshot;
const EditorShortcut kShiftCommandT(17, kModifierShift | kModifierCommand);
const EditorShortcut kBareEscape(53, 0);

// shortcut is what registerShortcut is given for the hot key with this identifier.
struct RegistrationCase {
    std::uint32_t identifier;
    EditorShortcut shortcut;
    // What reaches the hot-key service; none when the shortcut is refused beforehand.
    std::optional<Combination> registered;
};

void PrintTo(const RegistrationCase& c, std::ostream* out) {
    *out << "hot key " << c.identifier << " " << c.shortcut.rawValue().toStdString();
}

class Registering : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(Registering, ConvertsTheModifiersOrRefusesKeysWithoutControlOptionCommand) {
    const RegistrationCase& c = GetParam();
    test::FakeHotKeyService service;
    ScreenshotHotKey hotKey(service, c.identifier);
    EXPECT_EQ(hotKey.registerShortcut(c.shortcut), c.registered.has_value());
    std::vector<Combination> expected;
    if (c.registered) expected.push_back(*c.registered);
    EXPECT_EQ(service.registered(), expected);
    EXPECT_EQ(hotKey.current(), c.registered ? std::optional(c.shortcut) : std::nullopt);
}

// Control becomes 4096 and Option 2048; Shift and Command together become 512|256. A key with none
// of Control, Option or Command is refused before the service is asked, apart from the bare Escape
// key, which only the Escape hot key accepts; Shift+Escape is refused even there.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, Registering,
    ::testing::Values(RegistrationCase{kScreenshot, kControlT, Combination{17, 4096}},
                      RegistrationCase{kScreenshot, kShiftCommandT, Combination{17, 512 | 256}},
                      RegistrationCase{kScreenshot, EditorShortcut(96, kModifierOption),
                                       Combination{96, 2048}},
                      RegistrationCase{kScreenshot, EditorShortcut(96, kModifierMask),
                                       Combination{96, 256 | 512 | 2048 | 4096}},
                      RegistrationCase{kEscape, kControlT, Combination{17, 4096}},
                      // The bare Escape key only for the Escape hot key.
                      RegistrationCase{kEscape, kBareEscape, Combination{53, 0}},
                      RegistrationCase{kScreenshot, kBareEscape, std::nullopt},
                      RegistrationCase{kEscape, EditorShortcut(53, kModifierShift), std::nullopt},
                      RegistrationCase{kEscape, EditorShortcut(17, 0), std::nullopt},
                      RegistrationCase{kScreenshot, EditorShortcut::shiftEnter, std::nullopt}));

TEST(ScreenshotHotKey, ARefusedCombinationLeavesTheOldRegistrationWorking) {
    test::FakeHotKeyService service;
    // Makes the fake refuse Shift+Command+T, so the second registration below fails.
    service.taken.push_back({17, 512 | 256});
    ScreenshotHotKey hotKey(service, kScreenshot);
    int presses = 0;
    hotKey.setHandler([&presses] { ++presses; });
    ASSERT_TRUE(hotKey.registerShortcut(kControlT));

    // The refusal must leave current, the registered combination and the handler all as they were:
    // a press of Control+T still counts.
    EXPECT_FALSE(hotKey.registerShortcut(kShiftCommandT));
    EXPECT_EQ(hotKey.current(), kControlT);
    EXPECT_EQ(service.registered(), (std::vector<Combination>{{17, 4096}}));
    EXPECT_TRUE(service.press(17, 4096));
    EXPECT_EQ(presses, 1);
}

TEST(ScreenshotHotKey, MovingToAnotherCombinationReleasesTheOldOne) {
    test::FakeHotKeyService service;
    ScreenshotHotKey hotKey(service, kScreenshot);
    // Moving from Control+T to Shift+Command+T leaves only the new combination registered.
    ASSERT_TRUE(hotKey.registerShortcut(kControlT));
    ASSERT_TRUE(hotKey.registerShortcut(kShiftCommandT));
    EXPECT_EQ(service.registered(), (std::vector<Combination>{{17, 512 | 256}}));
    // The same shortcut again needs nothing from the system, even if it would now refuse.
    service.taken.push_back({17, 512 | 256});
    EXPECT_TRUE(hotKey.registerShortcut(kShiftCommandT));
    EXPECT_EQ(service.registered(), (std::vector<Combination>{{17, 512 | 256}}));
}

// Two hot keys on one service share its handler list; each must ignore presses carrying the
// other's identifier.
TEST(ScreenshotHotKey, ReactsOnlyToItsOwnIdentifier) {
    test::FakeHotKeyService service;
    ScreenshotHotKey screenshot(service, kScreenshot);
    ScreenshotHotKey escape(service, kEscape);
    int screenshotPresses = 0;
    int escapePresses = 0;
    screenshot.setHandler([&] { ++screenshotPresses; });
    escape.setHandler([&] { ++escapePresses; });
    ASSERT_TRUE(screenshot.registerShortcut(kControlT));
    ASSERT_TRUE(escape.registerShortcut(kBareEscape));

    ASSERT_TRUE(service.press(17, 4096));
    EXPECT_EQ(screenshotPresses, 1);
    EXPECT_EQ(escapePresses, 0);
    ASSERT_TRUE(service.press(53, 0));
    EXPECT_EQ(screenshotPresses, 1);
    EXPECT_EQ(escapePresses, 1);

    // Events without an identifier, or with a foreign one, are left for other handlers.
    EXPECT_EQ(service.deliver(std::nullopt), Status::notHandled);
    // Right signature but an identifier neither hot key uses.
    EXPECT_EQ(service.deliver(HotKeyService::HotKeyId{ScreenshotHotKey::kSignature, 3}),
              Status::notHandled);
    EXPECT_EQ(service.deliver(HotKeyService::HotKeyId{ScreenshotHotKey::kSignature, kEscape}),
              Status::handled);
    EXPECT_EQ(screenshotPresses, 1);
    EXPECT_EQ(escapePresses, 2);
}

// Destroying the hot key must unregister its combination and remove its handler from the service.
TEST(ScreenshotHotKey, EndingItReleasesTheRegistrationAndTheHandler) {
    test::FakeHotKeyService service;
    {
        ScreenshotHotKey hotKey(service, kScreenshot);
        ASSERT_TRUE(hotKey.registerShortcut(kControlT));
        EXPECT_EQ(service.handlerCount(), 1u);
    }
    EXPECT_TRUE(service.registered().empty());
    EXPECT_EQ(service.handlerCount(), 0u);
}

TEST(ScreenshotHotKey, ItsHandlerMayEndIt) {
    // The Escape hot key of a screenshot run is released by the press that cancels the run.
    test::FakeHotKeyService service;
    // Held through a unique_ptr so the handler can destroy it.
    auto hotKey = std::make_unique<ScreenshotHotKey>(service, kEscape);
    int presses = 0;
    hotKey->setHandler([&] {
        ++presses;
        // Destroys the hot key while the service is still delivering this press; press must still
        // return true and leave nothing registered.
        hotKey.reset();
    });
    ASSERT_TRUE(hotKey->registerShortcut(kBareEscape));
    EXPECT_TRUE(service.press(53, 0));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(hotKey, nullptr);
    EXPECT_TRUE(service.registered().empty());
}

}  // namespace
}  // namespace pilo
