/*
 * Derives the machine's account identifier: the machine-id file is read with a size cap, its
 * contents are checked as 32 hex digits, and only their SHA-256 under a fixed prefix is returned.
 * Every failure gives none instead of throwing.
 */
#include "account/device_identifier.h"

#include "platform/crypto.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <exception>

namespace pilo {

namespace {

constexpr qsizetype kMachineIdDigits = 32;
// machine-id(5) is one line; anything much longer is not one.
constexpr qint64 kMaxFileBytes = 256;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<QString> deviceIdentifierFromMachineId(QByteArrayView contents) {
    // Lower-casing first means upper- and lower-case spellings of the same id hash to the same
    // identifier.
    const QByteArray id = contents.toByteArray().trimmed().toLower();
    if (id.size() != kMachineIdDigits || !std::all_of(id.begin(), id.end(), isHexDigit)) {
        return std::nullopt;
    }
    try {
        return crypto::sha256Hex(QByteArray("qinghe:notes:device:v1:linux:") + id);
    } catch (const std::exception&) {
        return std::nullopt;  // libcrypto without SHA-256: no identifier either
    }
}

std::optional<QString> readDeviceIdentifier(const QString& machineIdPath) {
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads one byte more than the cap, so a file longer than 256 bytes is recognised and rejected
    // instead of being quietly cut short.
    const QByteArray contents = file.read(kMaxFileBytes + 1);
    if (contents.size() > kMaxFileBytes) return std::nullopt;
    return deviceIdentifierFromMachineId(contents);
}

}  // namespace pilo
