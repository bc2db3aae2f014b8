// Reading the desktop's integer settings from an _XSETTINGS_SETTINGS property.
#include "platform/linux/xsettings.h"

#include "folding/xsettings_data.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

// The string and the colour come before the integers, so the reader must step over their bodies
// correctly to reach the later settings.
TEST(XSettings, FindsAnIntegerAmongStringsAndColoursInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const QByteArray data = test::SettingsData(bigEndian)
                                    .string("Net/ThemeName", "Adwaita")
                                    .color("Gtk/Color")
                                    .integer("Net/DoubleClickTime", 400)
                                    .integer("Gtk/EnableAnimations", 0)
                                    .data();
        // A stored 0 must come back as 0 and not as nullopt, which keeps "found" apart from
        // "missing".
        EXPECT_EQ(xsettingsInteger(data, "Gtk/EnableAnimations"), 0);
        EXPECT_EQ(xsettingsInteger(data, "Net/DoubleClickTime"), 400);
        EXPECT_EQ(xsettingsInteger(data, "Net/ThemeName"), std::nullopt) << "not an integer";
        EXPECT_EQ(xsettingsInteger(data, "Gtk/Missing"), std::nullopt);
    }
}

TEST(XSettings, DataCutShortOrOfAnUnknownTypeReadsAsMissing) {
    const QByteArray data = test::SettingsData(false)
                                .string("Net/ThemeName", "Adwaita")
                                .integer("Gtk/EnableAnimations", 1)
                                .data();
    ASSERT_EQ(xsettingsInteger(data, "Gtk/EnableAnimations"), 1);
    // Every proper prefix, including the empty one, must read as missing rather than yield the
    // value.
    for (qsizetype size = 0; size < data.size(); ++size) {
        EXPECT_EQ(xsettingsInteger(data.first(size), "Gtk/EnableAnimations"), std::nullopt) << size;
    }
    QByteArray unknown = data;
    // Byte 12 follows 4 bytes of byte order and padding, 4 of serial and 4 of count. Type 9 is
    // none of the three types the builder writes (0, 1, 2).
    unknown[12] = 9;  // the first setting's type
    EXPECT_EQ(xsettingsInteger(unknown, "Gtk/EnableAnimations"), std::nullopt);
    QByteArray huge = data;
    // In little-endian order byte 8 is the low byte of the count, which was 2. Setting it to 0xff
    // announces 255 settings, so the reader runs out of data before it finds the name.
    huge[8] = '\xff';  // more settings announced than there are
    EXPECT_EQ(xsettingsInteger(huge, "Gtk/Missing"), std::nullopt);
}

}  // namespace
}  // namespace pilo
