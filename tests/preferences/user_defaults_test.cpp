#include "preferences/user_defaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

TEST(UserDefaults, WritesAtOnceAndReadsTypedValues) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.ini";
    UserDefaults writer(path);
    writer.setBool("pinned", false);
    writer.setString("zovizadudShortcut", "17:262144");
    writer.setString("capitalization", "true");  // a text that looks like a Boolean stays a text

    UserDefaults reader(path);  // another store on the same file sees the values without waiting
    EXPECT_EQ(reader.boolean("pinned"), false);
    EXPECT_EQ(reader.string("zovizadudShortcut"), QString("17:262144"));
    EXPECT_EQ(reader.string("capitalization"), QString("true"));
    EXPECT_TRUE(reader.contains("pinned"));
    reader.remove("pinned");
    EXPECT_FALSE(UserDefaults(path).contains("pinned"));
}

TEST(UserDefaults, UnusableValuesReadAsAbsentAndAreNotRewritten) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.ini";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\npinned=maybe\nautoFold=1\nlaunchAtLogin=\n");
    }
    UserDefaults defaults(path);
    for (const char* key : {"pinned", "autoFold", "launchAtLogin", "missing"}) {
        EXPECT_EQ(defaults.boolean(key), std::nullopt) << key;
    }
    EXPECT_EQ(defaults.boolean("pinned").value_or(true), true);
    defaults.setBool("other", true);
    EXPECT_EQ(UserDefaults(path).string("pinned"), QString("maybe")) << "left as it was";
}

// QSettings's own INI reading decoded "@Variant(…)" values (binary data of any Qt type) and wrote
// back whatever came out of them whenever another key changed: this damaged one, a list that
// claims 4294967295 texts, was rewritten as something else.
TEST(UserDefaults, AValueOfAnotherTypeReadsAsAbsentAndStaysAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.ini";
    const QByteArray typed = "pinned=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + typed + "\ncloseBehavior=quit\nother=@Rect(1 2 3 4)\n");
    }
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.boolean("pinned"), std::nullopt);
    EXPECT_EQ(defaults.string("pinned"), std::nullopt);
    EXPECT_EQ(defaults.string("other"), std::nullopt);
    EXPECT_EQ(defaults.string("closeBehavior"), QString("quit"));
    defaults.setBool("autoFold", false);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(typed + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("other=@Rect(1 2 3 4)\n")) << text.toStdString();
    EXPECT_EQ(UserDefaults(path).boolean("autoFold"), false);
}

}  // namespace
}  // namespace pilo
