#include "platform/file_manager.h"

#include "platform/error.h"

#include <QFileInfo>

#include <cerrno>

namespace pilo {

bool exchangeUnsupported(const Error& error) {
    return error.domain() == QLatin1String("NSPOSIXErrorDomain") &&
           (error.code() == EINVAL || error.code() == ENOSYS || error.code() == EOPNOTSUPP);
}

void replaceItem(FileManager& files, const QString& incoming, const QString& destination,
                 const QString& aside, const std::function<void()>& afterSwap) {
    bool exchanged = false;
    try {
        files.exchangeItems(incoming, destination);
        exchanged = true;
    } catch (const Error& error) {
        if (!exchangeUnsupported(error)) throw;
    }
    if (exchanged) {
        if (afterSwap) afterSwap();
        try {
            // incoming's name now holds the previous item.
            files.moveItem(incoming, aside);
        } catch (const Error&) {
            try {
                files.exchangeItems(incoming, destination);
            } catch (const Error&) {
            }
            throw;
        }
    } else {
        replaceByRenames(files, incoming, destination, aside);
        if (afterSwap) afterSwap();
    }
    // The swap reaches the disk before anyone removes the previous item from aside.
    files.syncFolder(QFileInfo(destination).absolutePath());
}

void replaceByRenames(FileManager& files, const QString& incoming, const QString& destination,
                      const QString& aside) {
    // The caller holds the lock that keeps other runs out between the two renames.
    files.moveItem(destination, aside);
    try {
        files.moveItem(incoming, destination);
    } catch (const Error&) {
        try {
            files.moveItem(aside, destination);
        } catch (const Error&) {
        }
        throw;
    }
}

}  // namespace pilo
