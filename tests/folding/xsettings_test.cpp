// Reading the desktop's integer settings from an _XSETTINGS_SETTINGS property.
#include "platform/linux/xsettings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pilo {
namespace {

// Writes a property the way a settings manager does, in either byte order.
class SettingsData {
  public:
    explicit SettingsData(bool bigEndian) : bigEndian_(bigEndian) {}

    SettingsData& integer(const QByteArray& name, std::uint32_t value) {
        header(0, name);
        number(value, 4);
        ++count_;
        return *this;
    }
    SettingsData& string(const QByteArray& name, const QByteArray& value) {
        header(1, name);
        number(static_cast<std::uint32_t>(value.size()), 4);
        body_ += value + QByteArray((4 - value.size() % 4) % 4, '\0');
        ++count_;
        return *this;
    }
    SettingsData& color(const QByteArray& name) {
        header(2, name);
        body_ += QByteArray(8, '\x7f');
        ++count_;
        return *this;
    }
    QByteArray data() const {
        QByteArray out;
        out += char(bigEndian_ ? 1 : 0);
        out += QByteArray(3, '\0');
        SettingsData serial(bigEndian_);
        serial.number(7, 4);
        serial.number(count_, 4);
        return out + serial.body_ + body_;
    }

  private:
    void header(char type, const QByteArray& name) {
        body_ += type;
        body_ += '\0';
        number(static_cast<std::uint32_t>(name.size()), 2);
        body_ += name + QByteArray((4 - name.size() % 4) % 4, '\0');
        number(1, 4);  // serial of the last change
    }
    void number(std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian_ ? width - 1 - i : i);
            body_ += char((value >> shift) & 0xff);
        }
    }

    bool bigEndian_;
    std::uint32_t count_ = 0;
    QByteArray body_;
};

TEST(XSettings, FindsAnIntegerAmongStringsAndColoursInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const QByteArray data = SettingsData(bigEndian)
                                    .string("Net/ThemeName", "Adwaita")
                                    .color("Gtk/Color")
                                    .integer("Net/DoubleClickTime", 400)
                                    .integer("Gtk/EnableAnimations", 0)
                                    .data();
        EXPECT_EQ(xsettingsInteger(data, "Gtk/EnableAnimations"), 0);
        EXPECT_EQ(xsettingsInteger(data, "Net/DoubleClickTime"), 400);
        EXPECT_EQ(xsettingsInteger(data, "Net/ThemeName"), std::nullopt) << "not an integer";
        EXPECT_EQ(xsettingsInteger(data, "Gtk/Missing"), std::nullopt);
    }
}

TEST(XSettings, DataCutShortOrOfAnUnknownTypeReadsAsMissing) {
    const QByteArray data = SettingsData(false)
                                .string("Net/ThemeName", "Adwaita")
                                .integer("Gtk/EnableAnimations", 1)
                                .data();
    ASSERT_EQ(xsettingsInteger(data, "Gtk/EnableAnimations"), 1);
    for (qsizetype size = 0; size < data.size(); ++size) {
        EXPECT_EQ(xsettingsInteger(data.first(size), "Gtk/EnableAnimations"), std::nullopt) << size;
    }
    QByteArray unknown = data;
    unknown[12] = 9;  // the first setting's type
    EXPECT_EQ(xsettingsInteger(unknown, "Gtk/EnableAnimations"), std::nullopt);
    QByteArray huge = data;
    huge[8] = '\xff';  // more settings announced than there are
    EXPECT_EQ(xsettingsInteger(huge, "Gtk/Missing"), std::nullopt);
}

}  // namespace
}  // namespace pilo
