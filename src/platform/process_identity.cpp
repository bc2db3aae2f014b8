/*
 * Reads the process id and the real user id from the operating system, the user id as decimal
 * text.
 */
#include "platform/process_identity.h"

#include <unistd.h>

namespace pilo {

qint64 currentProcessIdentifier() {
    return static_cast<qint64>(::getpid());
}

QString currentUserIdentifier() {
    return QString::number(static_cast<qulonglong>(::getuid()));
}

}  // namespace pilo
