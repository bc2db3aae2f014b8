// Every key of the user defaults, stored with values the application cannot use: each reads as
// its default, and reading repairs nothing in the store.
#include "preferences/settings_store.h"

#include "folding/handle_memory.h"
#include "preferences/editor_shortcut.h"
#include "preferences/shortcut_printing.h"
#include "preferences/shortcut_settings.h"
#include "preferences/user_defaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace pilo {
namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one. The loop below uses it to snapshot the store's bytes before and after a read.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// One INI line, as another program (or an older version) might have left it.
UserDefaults defaultsWith(const QTemporaryDir& dir, const QByteArray& line) {
    // Each case passes its own temporary directory, so every case writes a fresh file and no case
    // sees another's keys.
    const QString path = dir.path() + QStringLiteral("/defaults.ini");
    QFile file(path);
    // Truncate leaves only this one line under the section header. EXPECT is used rather than
    // ASSERT because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line may hold an embedded newline, which lets one case write two keys, as the last case
    // does for the edge and the frame.
    file.write("[General]\n" + line + "\n");
    file.close();
    // The UserDefaults is opened only after the file is closed, so it sees the bytes just written.
    return UserDefaults(path);
}

// Unusable values include wrong letter case ("False", "UpperFirst"), numbers, empty values, comma
// lists, and shortcut texts with the wrong number of parts.
TEST(SettingsStore, EveryKeyWithAnUnusableValueReadsAsItsDefault) {
    // Enum settings are compared by their raw text, so a fallback shows up as the default's raw
    // name, such as "unchanged" or "ask".
    const auto capitalization = [](const UserDefaults& d) {
        return rawValue(settings_store::capitalization(d));
    };
    const auto closeBehavior = [](const UserDefaults& d) {
        return rawValue(settings_store::closeBehavior(d));
    };
    // Wraps a plain function-pointer reader so that a bool result becomes text and fits the same
    // Case table as the other readers.
    const auto boolean = [](bool (*read)(const UserDefaults&)) {
        return [read](const UserDefaults& d) {
            return read(d) ? QStringLiteral("true") : QStringLiteral("false");
        };
    };
    // A ShortcutSettings is built on every read and compared by label, so a fallback for this key
    // shows as "Enter".
    const auto zovizadud = [](UserDefaults& d) { return ShortcutSettings(d).zovizadud().label(); };
    const auto newline = [](UserDefaults& d) { return ShortcutSettings(d).newline().label(); };
    const auto screenshot = [](UserDefaults& d) {
        return ShortcutSettings(d).screenshot().label();
    };
    // Has three outcomes: "none" when nothing is remembered, the edge's raw value, or "free icon"
    // when a frame is remembered without an edge. In the last case the edge "middle" is unusable,
    // but the frame is still remembered.
    const auto handle = [](const UserDefaults& d) {
        const auto remembered = rememberedCollapseHandle(d);
        if (!remembered) return QStringLiteral("none");
        return remembered->edge ? rawValue(*remembered->edge) : QStringLiteral("free icon");
    };

    struct Case {
        const char* line;
        // The reader takes a non-const reference so that both the const-taking lambdas and the
        // ShortcutSettings lambdas fit one type.
        std::function<QString(UserDefaults&)> read;
        QString expected;
    };
    const Case cases[] = {
        {"zovizadudShortcut=17", zovizadud, QStringLiteral("Enter")},
        {"zovizadudShortcut=200:262144", zovizadud, QStringLiteral("Enter")},
        {"zovizadudShortcut=\"a, b\"", zovizadud, QStringLiteral("Enter")},
        {"zovizadudShortcut=true", zovizadud, QStringLiteral("Enter")},
        {"newlineShortcut=17:262144:1", newline, QStringLiteral("Ctrl+Enter")},
        {"newlineShortcut=", newline, QStringLiteral("Ctrl+Enter")},
        {"newlineShortcut=a, b", newline, QStringLiteral("Ctrl+Enter")},
        {"screenshotShortcut=a:b", screenshot, QStringLiteral("Super+T")},
        {"screenshotShortcut=Enter", screenshot, QStringLiteral("Super+T")},
        {"capitalization=UpperFirst", capitalization, QStringLiteral("unchanged")},
        {"capitalization=1", capitalization, QStringLiteral("unchanged")},
        {"capitalization=upperFirst, lowerFirst", capitalization, QStringLiteral("unchanged")},
        {"closeBehavior=Quit", closeBehavior, QStringLiteral("ask")},
        {"closeBehavior=", closeBehavior, QStringLiteral("ask")},
        {"closeBehavior=background, quit", closeBehavior, QStringLiteral("ask")},
        {"autoFold=no", boolean(settings_store::autoFold), QStringLiteral("true")},
        {"autoFold=0", boolean(settings_store::autoFold), QStringLiteral("true")},
        {"autoFold=False", boolean(settings_store::autoFold), QStringLiteral("true")},
        {"launchAtLogin=yes", boolean(settings_store::launchAtLogin), QStringLiteral("false")},
        {"launchAtLogin=1", boolean(settings_store::launchAtLogin), QStringLiteral("false")},
        {"pinned=off", boolean(settings_store::pinned), QStringLiteral("true")},
        {"pinned=", boolean(settings_store::pinned), QStringLiteral("true")},
        {"collapseHandleFrameV1=\"{{10, 20}, {0, 64}}\"", handle, QStringLiteral("none")},
        {"collapseHandleFrameV1=nonsense", handle, QStringLiteral("none")},
        {"collapseHandleFrameV1=\"{{nan, 20}, {26, 64}}\"", handle, QStringLiteral("none")},
        {"collapseHandleEdgeV1=middle\ncollapseHandleFrameV1=\"{{0, 20}, {26, 64}}\"", handle,
         QStringLiteral("free icon")},
    };
    // SCOPED_TRACE puts the offending INI line into every failure message from this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir dir;
        UserDefaults defaults = defaultsWith(dir, c.line);
        // The snapshot is taken before any read, so the second comparison catches a reader that
        // writes a default back into the store.
        const QByteArray before = readAll(defaults.filePath());
        EXPECT_EQ(c.read(defaults), c.expected);
        EXPECT_EQ(readAll(defaults.filePath()), before) << "reading repairs nothing";
    }
}

// Shows that each reader does accept well-formed values. For example, autoFold=false reads as
// false, while "False", "0" and "no" above all fall back to true.
TEST(SettingsStore, UsableValuesAreRead) {
    const struct {
        const char* line;
        std::function<QString(const UserDefaults&)> read;
        QString expected;
    } cases[] = {
        {"capitalization=lowerFirst",
         [](const UserDefaults& d) { return rawValue(settings_store::capitalization(d)); },
         QStringLiteral("lowerFirst")},
        {"closeBehavior=background",
         [](const UserDefaults& d) { return rawValue(settings_store::closeBehavior(d)); },
         QStringLiteral("background")},
        {"closeBehavior=quit",
         [](const UserDefaults& d) { return rawValue(settings_store::closeBehavior(d)); },
         QStringLiteral("quit")},
        {"autoFold=false",
         [](const UserDefaults& d) { return QString::number(settings_store::autoFold(d)); },
         QStringLiteral("0")},
        {"launchAtLogin=true",
         [](const UserDefaults& d) { return QString::number(settings_store::launchAtLogin(d)); },
         QStringLiteral("1")},
        {"pinned=false",
         [](const UserDefaults& d) { return QString::number(settings_store::pinned(d)); },
         QStringLiteral("0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir dir;
        const UserDefaults defaults = defaultsWith(dir, c.line);
        EXPECT_EQ(c.read(defaults), c.expected);
    }
}

}  // namespace
}  // namespace pilo
