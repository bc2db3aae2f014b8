#pragma once

#include "platform/distributed_notifications.h"

namespace pilo {

// Linux: a broadcast signal on the session bus. The bus admits connections of its own user only
// (the daemon checks each connection's credentials), so every signal on it comes from this
// user; an observer is in place on the bus once addObserver returns.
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
