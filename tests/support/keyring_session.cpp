/*
 * Gives a test its own desktop keyring: a temporary home with XDG folders, a private dbus-daemon,
 * and gnome-keyring-daemon on that bus. The constructor writes the bus configuration, starts the
 * bus, points this process's DBUS_SESSION_BUS_ADDRESS at it, and then calls startDaemon, which
 * waits until the Secret Service answers. The environment built there is kept in environment_, so
 * stopDaemon followed by restartDaemon brings the daemon back with the same home and bus. The
 * destructor stops the keyring before the bus it uses.
 */
#include "support/keyring_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

// Qt's "signals" keyword would break GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <stdexcept>

namespace pilo::test {

namespace {

constexpr int kStartTimeoutMs = 10'000;
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kLoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

// Every call goes to the Secret Service object at its well-known bus name and path.
QDBusMessage secretServiceCall(const QString& method) {
    return QDBusMessage::createMethodCall(kSecrets, kSecretsPath, kService, method);
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

KeyringSession::KeyringSession(Mode mode) {
    if (!home_.isValid()) throw std::runtime_error("no temporary home for the keyring");
    const QString runtime = home_.path() + "/run";
    QDir().mkpath(runtime);
    // Owner-only access, as the XDG base directory specification requires for XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home_.path());
    environment.insert("XDG_DATA_HOME", home_.path() + "/.local/share");
    environment.insert("XDG_CONFIG_HOME", home_.path() + "/.config");
    environment.insert("XDG_CACHE_HOME", home_.path() + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", runtime);
    // A prompt on a display would wait for a click that never comes.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");

    // In noBus mode the process is given a socket path in the temporary home that nothing here
    // creates, so every D-Bus connection attempt fails; no daemon is started.
    if (mode == Mode::noBus) {
        busAddress_ = "unix:path=" + home_.path() + "/no-bus";
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
        return;
    }

    // A session bus that starts no service on demand: a keyring daemon is there only while the
    // test runs one (the desktop's would otherwise be started, locked, at the first request).
    const QString config = home_.path() + "/session-bus.conf";
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("no bus configuration");
        file.write(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)" +
            runtime.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    }
    bus_.setProcessEnvironment(environment);
    // --nofork keeps dbus-daemon as this child so stop() can end it, and --print-address=1 writes
    // its address as the first line on stdout, which is read next.
    bus_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (bus_.waitForReadyRead(kStartTimeoutMs)) {
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
    }
    if (busAddress_.isEmpty()) {
        stop(bus_);
        throw std::runtime_error("dbus-daemon did not start: " +
                                 bus_.readAllStandardError().toStdString());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
    // GLib ends a process whose session bus goes away; this bus goes away at the end of the
    // test, before the process does.
    if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        busConnection_ = connection;
    }

    // The daemon gets the same home variables as the bus, plus the bus address, which was not
    // known when the environment was first built.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    environment_ = environment;
    startDaemon(mode);
}

void KeyringSession::startDaemon(Mode mode) {
    keyring_.setProcessEnvironment(environment_);
    QStringList arguments{"--foreground", "--components=secrets"};
    if (mode == Mode::unlocked) arguments << "--unlock";
    keyring_.start("gnome-keyring-daemon", arguments);
    if (!keyring_.waitForStarted(kStartTimeoutMs)) {
        throw std::runtime_error("gnome-keyring-daemon did not start");
    }
    // With --unlock the password of the login collection comes on standard input.
    if (mode == Mode::unlocked) {
        // The password is written and the channel closed so the daemon sees end of input and goes
        // on.
        keyring_.write("keyring-test-password");
        keyring_.waitForBytesWritten(kStartTimeoutMs);
    }
    keyring_.closeWriteChannel();

    // A named connection of its own, removed again below, so that each call of startDaemon can
    // reuse the name.
    QDBusConnection probe = QDBusConnection::connectToBus(busAddress_, "keyring-session-probe");
    const QDeadlineTimer deadline(kStartTimeoutMs);
    bool ready = false;
    // Polls every 20 ms for up to 10 s, and gives up at once if the daemon exits.
    while (!ready && !deadline.hasExpired() && keyring_.state() == QProcess::Running) {
        if (probe.interface()->isServiceRegistered(kSecrets)) {
            // In unlocked mode the name being on the bus is not enough: the loop waits until the
            // "default" alias resolves to the login collection, so the collection exists before
            // the test starts.
            if (mode != Mode::unlocked) {
                ready = true;
            } else {
                QDBusMessage alias = secretServiceCall("ReadAlias");
                alias << QStringLiteral("default");
                const QDBusMessage reply = probe.call(alias);
                ready = reply.type() == QDBusMessage::ReplyMessage &&
                        qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path() ==
                            kLoginCollection;
            }
        }
        if (!ready) QThread::msleep(20);
    }
    QDBusConnection::disconnectFromBus("keyring-session-probe");
    if (!ready) {
        // Both processes are stopped before throwing, so the daemon's stderr can be read in full
        // for the message.
        stop(keyring_);
        stop(bus_);
        throw std::runtime_error("gnome-keyring-daemon did not come up: " +
                                 keyring_.readAllStandardError().toStdString());
    }
}

KeyringSession::~KeyringSession() {
    stop(keyring_);
    stop(bus_);
    if (busConnection_ != nullptr) g_object_unref(static_cast<GDBusConnection*>(busConnection_));
}

void KeyringSession::lockCollection() {
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, "keyring-session-lock");
    QDBusMessage lock = secretServiceCall("Lock");
    // Lock takes a list of object paths; here it holds only the login collection.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginCollection)});
    const QDBusMessage reply = bus.call(lock);
    QDBusConnection::disconnectFromBus("keyring-session-lock");
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error("locking the collection failed: " +
                                 reply.errorMessage().toStdString());
    }
}

// Waits up to 10 s for the Secret Service name to leave the bus, and returns without an error even
// if it is still there.
void KeyringSession::stopDaemon() {
    stop(keyring_);
    // Gone from the bus before anyone asks again.
    QDBusConnection probe = QDBusConnection::connectToBus(busAddress_, "keyring-session-stop");
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (probe.interface()->isServiceRegistered(kSecrets) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    QDBusConnection::disconnectFromBus("keyring-session-stop");
}

// Always unlocked, whatever mode the constructor was given.
void KeyringSession::restartDaemon() {
    startDaemon(Mode::unlocked);
}

}  // namespace pilo::test
