/*
 * Builds an _XSETTINGS_SETTINGS property byte by byte for tests. Each call to integer, string or
 * color appends one setting to body_ and bumps count_. data() then puts in front of them the
 * byte-order byte, three padding bytes, a serial and that count. Every multi-byte number goes
 * through number(), which follows the chosen byte order.
 */
#pragma once

#include <QByteArray>

#include <cstdint>

namespace pilo::test {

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
        // Pads to a multiple of four: "Adwaita" has 7 bytes, so (4 - 3) % 4 = 1 zero byte follows,
        // while an 8-byte value gets none.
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
            // With width 2 and big-endian order, i = 0 shifts by 8, so the high byte is written
            // first.
            const int shift = 8 * (bigEndian_ ? width - 1 - i : i);
            body_ += char((value >> shift) & 0xff);
        }
    }

    bool bigEndian_;
    std::uint32_t count_ = 0;
    QByteArray body_;
};

}  // namespace pilo::test
