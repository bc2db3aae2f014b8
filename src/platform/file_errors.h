#pragma once

#include "platform/error.h"

#include <QString>

namespace pilo {

// The platform's file errors that callers tell apart by code (Cocoa's numbering).
inline const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kFileLockingError = 255;
constexpr int kFileReadCorruptFileError = 259;
constexpr int kFileWriteNoPermissionError = 513;

Error writePermissionError(const QString& path);
Error fileLockingError(const QString& path);
Error corruptFileError(const QString& path);

}  // namespace pilo
