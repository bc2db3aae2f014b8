/*
 * Checks how ShortcutSettings reads, changes and restores the two editor shortcuts (zovizadud and
 * newline) and the screenshot shortcut, all kept in a UserDefaults INI file in a temporary folder.
 * The screenshot shortcut is also tied to a ScreenshotHotKey that registers combinations with a
 * fake hot key service. Each test seeds stored texts, builds the settings, acts, and then compares
 * three things: the outcome, the shortcuts the settings report, and the exact stored texts read
 * back through stored(). The same check shows that a refused change and a fallback both leave the
 * store untouched.
 */
#include "preferences/shortcut_settings.h"
#include "fakes/fake_hot_key_service.h"
#include "preferences/screenshot_hot_key.h"
#include "preferences/shortcut_printing.h"
#include "preferences/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace pilo {
namespace {

using Kind = ShortcutSettings::Outcome::Kind;
using Combination = test::FakeHotKeyService::Combination;

// The default screenshot shortcut. kControlTHotKey is its combination as the service sees it, and
// it is what the initial registration in each screenshot test puts in place.
const EditorShortcut kControlT = EditorShortcut::defaultScreenshot;
// In the service's terms this registers as 17 with kShiftKey | kCommandKey, matching the taken
// entry and registered lists below. Its stored text appears further down as "17:1179648".
const EditorShortcut kShiftCommandT(17, kModifierShift | kModifierCommand);
// Its stored text is "96:1048576", as the start and change cases show.
const EditorShortcut kCommandF5(96, kModifierCommand);
const QString kZovizadudKey = defaultsKeys::kZovizadudShortcut;
const QString kNewlineKey = defaultsKeys::kNewlineShortcut;
const QString kScreenshotKey = defaultsKeys::kScreenshotShortcut;
constexpr Combination kControlTHotKey{17, HotKeyService::kControlKey};

class ShortcutSettingsTest : public ::testing::Test {
  protected:
    // defaults_ has already been built from the folder's path by this point. This only stops the
    // test when the folder could not be created.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    UserDefaults& defaults() { return defaults_; }
    // Only keys present in the store appear in the result, so an empty map means nothing was
    // written, and an empty stored string still shows up as a key.
    std::map<QString, QString> stored() const {
        std::map<QString, QString> result;
        for (const QString& key : {kZovizadudKey, kNewlineKey, kScreenshotKey}) {
            if (const auto value = defaults_.string(key)) result[key] = *value;
        }
        return result;
    }

    // folder_ must be declared before defaults_, because defaults_ takes its path from folder_
    // when it is initialized.
    QTemporaryDir folder_;
    UserDefaults defaults_{folder_.filePath(QStringLiteral("defaults.ini"))};
    test::FakeHotKeyService service_;
};

struct StartCase {
    std::map<QString, QString> stored;
    EditorShortcut zovizadud;
    EditorShortcut newline;
};

void PrintTo(const std::map<QString, QString>& stored, std::ostream* out) {
    if (stored.empty()) *out << "nothing stored";
    for (const auto& [key, value] : stored)
        *out << key.toStdString() << "=" << value.toStdString() << " ";
}

void PrintTo(const StartCase& c, std::ostream* out) {
    PrintTo(c.stored, out);
}

class StartValues : public ShortcutSettingsTest, public ::testing::WithParamInterface<StartCase> {};

// The texts are written before the settings are built. Comparing stored() with the seeded map
// shows that fallbacks are not written back.
TEST_P(StartValues, ReadStoredTextsAndFallBackToTheDefaults) {
    for (const auto& [key, value] : GetParam().stored) defaults().setString(key, value);
    const ShortcutSettings settings(defaults());
    EXPECT_EQ(settings.zovizadud(), GetParam().zovizadud);
    EXPECT_EQ(settings.newline(), GetParam().newline);
    // Nothing is repaired in the store.
    EXPECT_EQ(stored(), GetParam().stored);
}

// "junk" and "" fall back to the defaults. Both a name ("shiftEnter") and a numeric text ("36:0")
// are accepted, and "36:0" reads as Enter. A numeric text for zovizadud alone leaves newline at
// its default Ctrl+Enter.
INSTANTIATE_TEST_SUITE_P(
    Defaults, StartValues,
    ::testing::Values(
        StartCase{{}, EditorShortcut::enter, EditorShortcut::commandEnter},
        StartCase{{{kNewlineKey, "junk"}, {kZovizadudKey, ""}},
                  EditorShortcut::enter,
                  EditorShortcut::commandEnter},
        StartCase{{{kZovizadudKey, "shiftEnter"}, {kNewlineKey, "36:0"}},
                  EditorShortcut::shiftEnter,
                  EditorShortcut::enter},
        StartCase{{{kZovizadudKey, "96:1048576"}}, kCommandF5, EditorShortcut::commandEnter}));

// Selects which setter a change case calls.
enum class Role { zovizadud, newline };

struct EditorChangeCase {
    Role role;
    EditorShortcut value;
    // Starting from Enter / ⌘Enter / ⌃T, or these stored editor shortcuts.
    std::map<QString, QString> before;
    Kind kind;
    QString message;
    EditorShortcut zovizadud;
    EditorShortcut newline;
    std::map<QString, QString> after;
};

void PrintTo(const EditorChangeCase& c, std::ostream* out) {
    *out << (c.role == Role::zovizadud ? "zovizadud " : "newline ")
         << c.value.rawValue().toStdString() << " over ";
    PrintTo(c.before, out);
}

class EditorShortcutChange : public ShortcutSettingsTest,
                             public ::testing::WithParamInterface<EditorChangeCase> {};

// Every change case also checks that the screenshot shortcut is untouched, whatever the outcome.
TEST_P(EditorShortcutChange, SavesMovesTheOtherAsideOrRefuses) {
    const EditorChangeCase& c = GetParam();
    for (const auto& [key, value] : c.before) defaults().setString(key, value);
    ShortcutSettings settings(defaults());
    const auto outcome =
        c.role == Role::zovizadud ? settings.setZovizadud(c.value) : settings.setNewline(c.value);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(settings.zovizadud(), c.zovizadud);
    EXPECT_EQ(settings.newline(), c.newline);
    EXPECT_EQ(settings.screenshot(), kControlT);
    EXPECT_EQ(stored(), c.after);
}

// A value with no clash writes only its own key, and the other default is not stored. Taking the
// other role's shortcut moves that role to the value being given up and writes both keys as names;
// for example, zovizadud set to commandEnter stores "commandEnter" and moves newline to "enter". A
// refusal writes nothing, and any earlier texts remain as they were.
INSTANTIATE_TEST_SUITE_P(
    Changes, EditorShortcutChange,
    ::testing::Values(EditorChangeCase{Role::zovizadud,
                                       EditorShortcut::shiftEnter,
                                       {},
                                       Kind::changed,
                                       "翻译快捷键：Shift+Enter",
                                       EditorShortcut::shiftEnter,
                                       EditorShortcut::commandEnter,
                                       {{kZovizadudKey, "shiftEnter"}}},
                      // Taking the newline shortcut (⌘Enter) moves newline to Enter...
                      EditorChangeCase{Role::zovizadud,
                                       EditorShortcut::commandEnter,
                                       {},
                                       Kind::changed,
                                       "翻译快捷键：Ctrl+Enter",
                                       EditorShortcut::commandEnter,
                                       EditorShortcut::enter,
                                       {{kZovizadudKey, "commandEnter"}, {kNewlineKey, "enter"}}},
                      // ...and taking Enter from newline moves it to ⌘Enter.
                      EditorChangeCase{Role::zovizadud,
                                       EditorShortcut::enter,
                                       {{kZovizadudKey, "shiftEnter"}, {kNewlineKey, "enter"}},
                                       Kind::changed,
                                       "翻译快捷键：Enter",
                                       EditorShortcut::enter,
                                       EditorShortcut::commandEnter,
                                       {{kZovizadudKey, "enter"}, {kNewlineKey, "commandEnter"}}},
                      EditorChangeCase{Role::newline,
                                       EditorShortcut::enter,
                                       {},
                                       Kind::changed,
                                       "换行快捷键：Enter",
                                       EditorShortcut::commandEnter,
                                       EditorShortcut::enter,
                                       {{kZovizadudKey, "commandEnter"}, {kNewlineKey, "enter"}}},
                      EditorChangeCase{Role::newline,
                                       kCommandF5,
                                       {},
                                       Kind::changed,
                                       "换行快捷键：Ctrl+F5",
                                       EditorShortcut::enter,
                                       kCommandF5,
                                       {{kNewlineKey, "96:1048576"}}},
                      EditorChangeCase{
                          Role::newline,
                          EditorShortcut::commandEnter,
                          {{kZovizadudKey, "commandEnter"}, {kNewlineKey, "shiftEnter"}},
                          Kind::changed,
                          "换行快捷键：Ctrl+Enter",
                          EditorShortcut::enter,
                          EditorShortcut::commandEnter,
                          {{kZovizadudKey, "enter"}, {kNewlineKey, "commandEnter"}}},
                      // The screenshot shortcut is not available to the editor.
                      EditorChangeCase{Role::zovizadud,
                                       kControlT,
                                       {},
                                       Kind::refused,
                                       "该快捷键已用于截图翻译。",
                                       EditorShortcut::enter,
                                       EditorShortcut::commandEnter,
                                       {}},
                      EditorChangeCase{Role::newline,
                                       kControlT,
                                       {{kNewlineKey, "shiftEnter"}},
                                       Kind::refused,
                                       "该快捷键已用于截图翻译。",
                                       EditorShortcut::enter,
                                       EditorShortcut::shiftEnter,
                                       {{kNewlineKey, "shiftEnter"}}}));

// takenElsewhere makes the service refuse the Shift+Command T combination. registered lists what
// the service holds after the change.
struct ScreenshotChangeCase {
    EditorShortcut value;
    bool takenElsewhere;
    Kind kind;
    QString message;
    EditorShortcut screenshot;
    std::vector<Combination> registered;
};

void PrintTo(const ScreenshotChangeCase& c, std::ostream* out) {
    *out << c.value.rawValue().toStdString() << (c.takenElsewhere ? " taken elsewhere" : "");
}

class ScreenshotShortcutChange : public ShortcutSettingsTest,
                                 public ::testing::WithParamInterface<ScreenshotChangeCase> {};

// The default hot key is registered first, so every case starts with kControlTHotKey in the
// service. Afterwards the settings and the hot key must report the same shortcut, and the raw
// value is stored only when the outcome is changed.
TEST_P(ScreenshotShortcutChange, MovesTheHotKeyOrLeavesEverythingAsItWas) {
    const ScreenshotChangeCase& c = GetParam();
    if (c.takenElsewhere)
        service_.taken.push_back({17, HotKeyService::kShiftKey | HotKeyService::kCommandKey});
    ShortcutSettings settings(defaults());
    ScreenshotHotKey hotKey(service_, ScreenshotHotKey::kScreenshotIdentifier);
    ASSERT_TRUE(hotKey.registerShortcut(settings.screenshot()));

    const auto outcome = settings.setScreenshot(c.value, &hotKey);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(settings.screenshot(), c.screenshot);
    EXPECT_EQ(hotKey.current(), c.screenshot);
    EXPECT_EQ(service_.registered(), c.registered);
    std::map<QString, QString> expectedStored;
    if (c.kind == Kind::changed) expectedStored[kScreenshotKey] = c.value.rawValue();
    EXPECT_EQ(stored(), expectedStored);
}

// The two refusal texts the screenshot setter can return: kNeedsModifier for the editor-style
// shortcuts in the cases below, and kTaken when the hot key cannot be moved.
const QString kNeedsModifier =
    QStringLiteral("截图快捷键需包含 Ctrl、Super 或 Alt，且不能与翻译或换行相同。");
const QString kTaken = QStringLiteral("该全局快捷键已被占用，请换一个。");

// A successful move leaves only the new combination registered. Setting the current value yields
// unchanged with an empty message and stores nothing. Every refusal keeps kControlTHotKey
// registered and stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Changes, ScreenshotShortcutChange,
    ::testing::Values(
        ScreenshotChangeCase{kShiftCommandT,
                             false,
                             Kind::changed,
                             "截图翻译快捷键：Ctrl+Shift+T",
                             kShiftCommandT,
                             {{17, HotKeyService::kShiftKey | HotKeyService::kCommandKey}}},
        ScreenshotChangeCase{kControlT, false, Kind::unchanged, "", kControlT, {kControlTHotKey}},
        ScreenshotChangeCase{
            kShiftCommandT, true, Kind::refused, kTaken, kControlT, {kControlTHotKey}},
        ScreenshotChangeCase{EditorShortcut::enter,
                             false,
                             Kind::refused,
                             kNeedsModifier,
                             kControlT,
                             {kControlTHotKey}},
        ScreenshotChangeCase{EditorShortcut::commandEnter,
                             false,
                             Kind::refused,
                             kNeedsModifier,
                             kControlT,
                             {kControlTHotKey}},
        ScreenshotChangeCase{EditorShortcut::shiftEnter,
                             false,
                             Kind::refused,
                             kNeedsModifier,
                             kControlT,
                             {kControlTHotKey}}));

// With no hot key to move, a new value is refused with the same text as a taken combination, and
// the default stays.
TEST_F(ShortcutSettingsTest, ANewScreenshotShortcutWithoutAHotKeyIsRefused) {
    ShortcutSettings settings(defaults());
    const auto outcome = settings.setScreenshot(kShiftCommandT, nullptr);
    EXPECT_EQ(outcome.kind, Kind::refused);
    EXPECT_EQ(outcome.message, kTaken);
    EXPECT_EQ(settings.screenshot(), kControlT);
    EXPECT_TRUE(stored().empty());
}

// "17:1179648" reads as kShiftCommandT and is registered first. Restoring succeeds, removes all
// three stored texts, and leaves only kControlTHotKey registered.
TEST_F(ShortcutSettingsTest, RestoringDefaultsRemovesTheStoredTextsAndMovesTheHotKeyToControlT) {
    defaults().setString(kZovizadudKey, QStringLiteral("commandEnter"));
    defaults().setString(kNewlineKey, QStringLiteral("enter"));
    defaults().setString(kScreenshotKey, QStringLiteral("17:1179648"));
    ShortcutSettings settings(defaults());
    ScreenshotHotKey hotKey(service_, ScreenshotHotKey::kScreenshotIdentifier);
    ASSERT_TRUE(hotKey.registerShortcut(settings.screenshot()));

    EXPECT_TRUE(settings.restoreDefaults(&hotKey));
    EXPECT_EQ(settings.zovizadud(), EditorShortcut::enter);
    EXPECT_EQ(settings.newline(), EditorShortcut::commandEnter);
    EXPECT_EQ(settings.screenshot(), kControlT);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(service_.registered(), std::vector<Combination>{kControlTHotKey});
}

// Control+T is marked taken before anything registers, so the initial registration of
// kShiftCommandT succeeds but the move back fails. The call returns false, and the stored text is
// still removed. The settings then report kControlT, while the hot key keeps kShiftCommandT.
TEST_F(ShortcutSettingsTest, RestoringDefaultsWhenControlTIsTakenKeepsTheOldHotKeyAndSaysSo) {
    defaults().setString(kScreenshotKey, QStringLiteral("17:1179648"));
    service_.taken.push_back(kControlTHotKey);
    ShortcutSettings settings(defaults());
    ScreenshotHotKey hotKey(service_, ScreenshotHotKey::kScreenshotIdentifier);
    ASSERT_TRUE(hotKey.registerShortcut(settings.screenshot()));

    EXPECT_FALSE(settings.restoreDefaults(&hotKey));
    EXPECT_EQ(settings.screenshot(), kControlT);
    EXPECT_EQ(hotKey.current(), kShiftCommandT);
    EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace pilo
