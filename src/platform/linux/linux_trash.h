#pragma once

#include "platform/trash.h"

namespace pilo {

// Linux: the freedesktop.org Trash.
class LinuxTrash : public Trash {
  public:
    void moveToTrash(const QString& path) override;
};

}  // namespace pilo
