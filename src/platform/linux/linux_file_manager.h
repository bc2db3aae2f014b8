/*
 * Declares the Linux FileManager, defined on POSIX calls: existence and permission checks, folder
 * creation, recursive copy, a move that never overwrites, atomic exchange, folder sync and
 * recursive removal.
 */
#pragma once

#include "platform/file_manager.h"

namespace pilo {

class LinuxFileManager : public FileManager {
  public:
    bool itemExists(const QString& path) override;
    bool isWritableFolder(const QString& path) override;
    bool isGuardedFolder(const QString& path) override;
    void createFolder(const QString& path) override;
    void copyItem(const QString& from, const QString& to) override;
    void moveItem(const QString& from, const QString& to) override;
    void exchangeItems(const QString& first, const QString& second) override;
    void syncFolder(const QString& path) override;
    void removeItem(const QString& path) override;
};

}  // namespace pilo
