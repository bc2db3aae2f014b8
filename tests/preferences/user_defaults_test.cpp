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

}  // namespace
}  // namespace pilo
