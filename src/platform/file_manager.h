#pragma once

#include <QString>

#include <functional>

namespace pilo {

// The file operations of installing a bundle. Every operation throws Error on failure.
class FileManager {
  public:
    virtual ~FileManager() = default;
    // Something, even a dangling symbolic link, is at the path.
    virtual bool itemExists(const QString& path) = 0;
    // A folder that the user may create items in.
    virtual bool isWritableFolder(const QString& path) = 0;
    // A folder no other user can change: owned by this user or the system, writable by neither
    // its group nor others. Only its owner could make that untrue.
    virtual bool isGuardedFolder(const QString& path) = 0;
    // Creates the folder and its missing parents with default permissions.
    virtual void createFolder(const QString& path) = 0;
    // Copies a tree to a new path: folders, files with their permissions, symbolic links as links;
    // every file and folder is on the disk when it returns.
    virtual void copyItem(const QString& from, const QString& to) = 0;
    // Renames within one file system; fails when the destination exists.
    virtual void moveItem(const QString& from, const QString& to) = 0;
    // Swaps two existing items of one file system in a single step: at no moment is either path
    // empty, even when the process is killed. Fails, changing nothing, when the file system
    // cannot.
    virtual void exchangeItems(const QString& first, const QString& second) = 0;
    // Writes the folder's entries to the disk: renames in it survive a power loss.
    virtual void syncFolder(const QString& path) = 0;
    // Removes a file, link or whole tree without following links.
    virtual void removeItem(const QString& path) = 0;
};

class Error;

// The file system has no exchange of two items (NFS, CIFS, eCryptfs refuse the flag).
bool exchangeUnsupported(const Error& error);

// The two-rename order alone: destination to aside, then incoming to destination, the first undone
// when the second fails. A process killed between them leaves destination empty; the next
// removal of leftovers (under the same lock) puts the item at aside back first.
void replaceByRenames(FileManager& files, const QString& incoming, const QString& destination,
                      const QString& aside);

// Puts incoming at destination and what was there at aside (a free name in the same folder);
// afterSwap runs once destination holds incoming, and the folder is synced to the disk before it
// returns. Where the file system can, in one exchange, so that destination always holds a whole
// item; elsewhere by two renames (replaceByRenames). Throws the failing step's error; after a
// failure of the first step nothing has moved.
void replaceItem(FileManager& files, const QString& incoming, const QString& destination,
                 const QString& aside, const std::function<void()>& afterSwap = {});

}  // namespace pilo
