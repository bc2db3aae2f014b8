#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pilo::test {

// A desktop keyring of the test's own: a private session bus and gnome-keyring-daemon on it,
// both with a temporary home, and this process pointed at that bus. Build it before anything
// in the process uses D-Bus (the bus connections are made once per process), and only one per
// process. No prompt can ever appear: the daemons see no display.
class KeyringSession {
  public:
    enum class Mode {
        unlocked,      // the usual desktop: a login collection, unlocked
        noCollection,  // the daemon runs, but nobody ever created or unlocked a collection
        noBus,         // no session bus at all
    };

    // Throws std::runtime_error when the bus or the daemon does not come up.
    explicit KeyringSession(Mode mode);
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Locks the login collection, as a screen lock or the user would.
    void lockCollection();
    // Ends the keyring daemon (it crashed, or the desktop has not started it yet), and starts it
    // again with the same home, unlocked, as the desktop would (unlocked mode only).
    void stopDaemon();
    void restartDaemon();

    const QString& busAddress() const { return busAddress_; }

  private:
    // Starts gnome-keyring-daemon on the bus and waits until it answers; throws when it does not.
    void startDaemon(Mode mode);

    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
    QString busAddress_;
    QProcessEnvironment environment_;
    void* busConnection_ = nullptr;  // the GDBus connection kept from ending the process
};

}  // namespace pilo::test
