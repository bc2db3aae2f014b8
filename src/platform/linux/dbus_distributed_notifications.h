#pragma once

#include "platform/distributed_notifications.h"

namespace pilo {

// Linux: a broadcast signal on the session bus. Only signals sent by a connection of the same
// user id are delivered, whatever object they carry.
class DBusDistributedNotifications : public DistributedNotifications {
  public:
    void post(const QString& name, const QString& object) override;
    void addObserver(const QString& name, const QString& object, QObject* context,
                     std::function<void()> handler) override;

    static const QString kPath;
    static const QString kInterface;
    static const QString kMember;
};

}  // namespace pilo
