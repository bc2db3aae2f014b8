#include "platform/linux/dbus_distributed_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>

namespace pilo {

const QString DBusDistributedNotifications::kPath =
    QStringLiteral("/com/pilo/DistributedNotificationCenter");
const QString DBusDistributedNotifications::kInterface =
    QStringLiteral("com.pilo.DistributedNotificationCenter");
const QString DBusDistributedNotifications::kMember = QStringLiteral("Notification");

namespace {

class NotificationReceiver : public QObject {
    Q_OBJECT
  public:
    NotificationReceiver(QString name, QString object, std::function<void()> handler,
                         QObject* parent)
        : QObject(parent),
          name_(std::move(name)),
          object_(std::move(object)),
          handler_(std::move(handler)) {}

  public Q_SLOTS:
    // No look-up of the sender: the session bus admits only its own user, and a later launch
    // has usually exited by the time the signal is handled, so asking the bus then would drop it.
    void deliver(const QString& name, const QString& object) {
        if (name != name_ || object != object_) return;
        handler_();
    }

  private:
    QString name_;
    QString object_;
    std::function<void()> handler_;
};

// A round trip to the bus: it handles one connection's messages in order, so the reply proves
// that everything sent before it has been handled.
void roundTrip(QDBusConnection& bus) {
    if (QDBusConnectionInterface* daemon = bus.interface()) {
        daemon->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }
}

}  // namespace

void DBusDistributedNotifications::post(const QString& name, const QString& object) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
    signal << name << object;
    bus.send(signal);
    // The signal is out even when this process ends right away.
    roundTrip(bus);
}

void DBusDistributedNotifications::addObserver(const QString& name, const QString& object,
                                               QObject* context, std::function<void()> handler) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* receiver = new NotificationReceiver(name, object, std::move(handler), context);
    if (!bus.connect(QString(), kPath, kInterface, kMember, receiver,
                     SLOT(deliver(QString, QString)))) {
        delete receiver;
        return;
    }
    // The match rule is sent without waiting; once the bus has it, every later post arrives.
    roundTrip(bus);
}

}  // namespace pilo

#include "dbus_distributed_notifications.moc"
