/*
 * Builds user-facing errors: Error keeps a UTF-8 copy so what() returns a stable pointer, and
 * fileError joins operation, path and strerror text.
 */
#include "platform/error.h"

#include <cstring>

namespace pilo {

Error::Error(QString domain, int code, QString description)
    : domain_(std::move(domain)),
      code_(code),
      description_(std::move(description)),
      utf8_(description_.toUtf8()) {}

Error fileError(const QString& operation, const QString& path, int errnoValue) {
    return Error(QStringLiteral("NSPOSIXErrorDomain"), errnoValue,
                 QStringLiteral("%1 “%2”: %3")
                     .arg(operation, path, QString::fromLocal8Bit(std::strerror(errnoValue))));
}

}  // namespace pilo
