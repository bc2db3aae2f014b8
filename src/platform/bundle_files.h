#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The files of a bundle, which may come from anywhere: opened without following a link and
// without blocking, so that a link cannot lead outside the bundle and a FIFO or a device cannot
// hang the reader.
namespace pilo::bundle_files {

// The folder called name inside the open folder; none when it is missing, a link or not a
// folder. An invalid folder descriptor opens nothing.
UniqueFd openFolder(int folder, const QByteArray& name);
// The regular file called name inside the open folder; none when it is missing, a link or not a
// regular file.
UniqueFd openRegularFile(int folder, const QByteArray& name);
// The whole content of an open file when it holds at most maxBytes.
std::optional<QByteArray> readAll(int file, qint64 maxBytes);
// The regular file at path, read as above; only its last component is never followed.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace pilo::bundle_files
