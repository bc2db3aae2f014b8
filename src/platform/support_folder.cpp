/*
 * Resolves the user's generic data folder through QStandardPaths, and the support folder beneath
 * it.
 */
#include "platform/support_folder.h"

#include <QStandardPaths>

namespace pilo {

QString userDataFolderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString supportFolderPath() {
    return userDataFolderPath() + QStringLiteral("/PiloZovizadud");
}

}  // namespace pilo
