#include "platform/linux/dbus_distributed_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>

#include <unistd.h>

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
    void deliver(const QString& name, const QString& object, const QDBusMessage& message) {
        if (name != name_ || object != object_ || !sentByThisUser(message)) return;
        handler_();
    }

  private:
    // The object is only what the sender claims; the bus knows who the sender is.
    static bool sentByThisUser(const QDBusMessage& message) {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (!bus || message.service().isEmpty()) return false;
        const QDBusReply<uint> uid = bus->serviceUid(message.service());
        return uid.isValid() && uid.value() == ::getuid();
    }

    QString name_;
    QString object_;
    std::function<void()> handler_;
};

}  // namespace

void DBusDistributedNotifications::post(const QString& name, const QString& object) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
    signal << name << object;
    bus.send(signal);
    // A round trip to the bus: messages leave in order, so the reply proves the signal is out
    // even when this process ends right away.
    if (QDBusConnectionInterface* daemon = bus.interface()) {
        daemon->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }
}

void DBusDistributedNotifications::addObserver(const QString& name, const QString& object,
                                               QObject* context, std::function<void()> handler) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* receiver = new NotificationReceiver(name, object, std::move(handler), context);
    if (!bus.connect(QString(), kPath, kInterface, kMember, receiver,
                     SLOT(deliver(QString, QString, QDBusMessage)))) {
        delete receiver;
    }
}

}  // namespace pilo

#include "dbus_distributed_notifications.moc"
