#pragma once

#include <QString>

namespace pilo {

// The file operations of installing a bundle. Every operation throws Error on failure.
class FileManager {
  public:
    virtual ~FileManager() = default;
    // Something, even a dangling symbolic link, is at the path.
    virtual bool itemExists(const QString& path) = 0;
    // A folder that the user may create items in.
    virtual bool isWritableFolder(const QString& path) = 0;
    // Creates the folder and its missing parents with default permissions.
    virtual void createFolder(const QString& path) = 0;
    // Copies a tree to a new path: folders, files with their permissions, symbolic links as links.
    virtual void copyItem(const QString& from, const QString& to) = 0;
    // Renames within one file system; fails when the destination exists.
    virtual void moveItem(const QString& from, const QString& to) = 0;
    // Swaps two existing items of one file system in a single step: at no moment is either path
    // empty, even when the process is killed. Fails, changing nothing, when the file system
    // cannot.
    virtual void exchangeItems(const QString& first, const QString& second) = 0;
    // Removes a file, link or whole tree without following links.
    virtual void removeItem(const QString& path) = 0;
};

}  // namespace pilo
