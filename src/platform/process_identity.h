#pragma once

#include <QString>

namespace pilo {

qint64 currentProcessIdentifier();
// The real user id in decimal, the object of cross-process notifications.
QString currentUserIdentifier();

}  // namespace pilo
