/*
 * Parses an XSETTINGS property. It begins with a byte-order flag, a serial and a setting count;
 * then each setting has a type byte, a padded name, a change serial and a value whose size depends
 * on the type. Reader walks the bytes with bounds checks in the order named by the first byte.
 * xsettingsInteger scans the settings in order until the named one is found and gives none at any
 * truncation.
 */
#include "platform/linux/xsettings.h"

#include <cstdint>

namespace pilo {

namespace {

// Reads the property's fields in the byte order its writer declared, never past its end.
class Reader {
  public:
    Reader(QByteArrayView data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    bool skip(qsizetype bytes) {
        // Comparing against the remaining size avoids overflowing offset_ + bytes, and negative
        // counts are refused.
        if (bytes < 0 || data_.size() - offset_ < bytes) return false;
        offset_ += bytes;
        return true;
    }
    std::optional<std::uint32_t> u32() { return number(4); }
    std::optional<std::uint32_t> u16() { return number(2); }
    std::optional<std::uint32_t> u8() { return number(1); }
    std::optional<QByteArrayView> bytes(qsizetype count) {
        if (count < 0 || data_.size() - offset_ < count) return std::nullopt;
        const QByteArrayView view = data_.sliced(offset_, count);
        offset_ += count;
        return view;
    }

  private:
    std::optional<std::uint32_t> number(int width) {
        if (data_.size() - offset_ < width) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            const auto byte =
                static_cast<std::uint8_t>(data_[offset_ + (bigEndian_ ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        offset_ += width;
        return value;
    }

    QByteArrayView data_;
    bool bigEndian_;
    qsizetype offset_ = 0;
};

qsizetype padded(std::uint32_t length) {
    // Lengths are rounded up to four bytes: 5 becomes 8 and 8 stays 8. The 64-bit sum keeps
    // 0xFFFFFFFF from wrapping to 0.
    return static_cast<qsizetype>((std::uint64_t{length} + 3) & ~std::uint64_t{3});
}

}  // namespace

std::optional<qint32> xsettingsInteger(QByteArrayView data, QByteArrayView name) {
    if (data.size() < 12) return std::nullopt;
    Reader reader(data, data[0] != 0);
    // Any nonzero first byte means big-endian, and this skip cannot fail because at least 12 bytes
    // are present.
    reader.skip(8);  // byte order, padding, serial
    const auto count = reader.u32();
    if (!count) return std::nullopt;
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto type = reader.u8();
        if (!type || !reader.skip(1)) return std::nullopt;
        const auto nameLength = reader.u16();
        if (!nameLength) return std::nullopt;
        const auto settingName = reader.bytes(*nameLength);
        if (!settingName || !reader.skip(padded(*nameLength) - *nameLength)) return std::nullopt;
        if (!reader.skip(4)) return std::nullopt;  // serial of the last change
        switch (*type) {
            case 0: {
                const auto value = reader.u32();
                if (!value) return std::nullopt;
                // The value is reinterpreted as signed, so 0xFFFFFFFF reads as -1.
                if (*settingName == name) return static_cast<qint32>(*value);
                break;
            }
            case 1: {
                const auto length = reader.u32();
                if (!length || !reader.skip(padded(*length))) return std::nullopt;
                // A match of the wrong type ends the search with none rather than looking for a
                // later integer of the same name.
                if (*settingName == name) return std::nullopt;
                break;
            }
            case 2:
                // A colour is four 16-bit channels, 8 bytes.
                if (!reader.skip(8)) return std::nullopt;
                if (*settingName == name) return std::nullopt;
                break;
            default:
                // An unknown type has an unknown length: nothing after it can be read.
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace pilo
