#pragma once

#include <QString>

namespace pilo {

// The user's Trash.
class Trash {
  public:
    virtual ~Trash() = default;
    // Moves the item into the Trash; throws Error when it stays where it was.
    virtual void moveToTrash(const QString& path) = 0;
};

}  // namespace pilo
