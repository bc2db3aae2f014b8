#pragma once

#include <QString>

#include <functional>

class QObject;

namespace pilo {

// Named notifications between processes of the same user, each carrying a string object.
class DistributedNotifications {
  public:
    virtual ~DistributedNotifications() = default;
    // Delivered immediately; returns once the notification has left this process.
    virtual void post(const QString& name, const QString& object) = 0;
    // Runs handler on the main thread for every notification with this name and object, until
    // context is destroyed.
    virtual void addObserver(const QString& name, const QString& object, QObject* context,
                             std::function<void()> handler) = 0;
};

}  // namespace pilo
