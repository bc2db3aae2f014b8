#pragma once

#include <QString>

namespace pilo {

// Copies the tree at from to the new path to, the way a bundle must be copied to keep its
// signature: folders, regular files and symbolic links (as links, never followed), each with its
// permission bits and modification time, every file and folder synced to the disk before it
// returns. Anything else (a device, a FIFO, a socket) is refused.
// Throws Error; what was copied before a failure stays for the caller to remove.
void copyTreePreserving(const QString& from, const QString& to);

}  // namespace pilo
