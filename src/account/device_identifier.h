#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace pilo {

inline const QString kMachineIdPath = QStringLiteral("/etc/machine-id");

// The identifier the account service knows this machine by: 64 lower-case hex digits of the
// SHA-256 of a fixed prefix and the machine id. The machine id itself never leaves the machine.
// None when the contents are not a machine id (32 hex digits, white space around them allowed).
std::optional<QString> deviceIdentifierFromMachineId(QByteArrayView contents);

// The same from the machine-id file; none when it cannot be read.
std::optional<QString> readDeviceIdentifier(const QString& machineIdPath = kMachineIdPath);

}  // namespace pilo
