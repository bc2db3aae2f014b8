#pragma once

#include <QByteArray>
#include <QString>

namespace pilo {

// Generic-password items of the desktop keyring, named by service and account. Every call
// blocks until the keyring has answered; callable from any thread.
class Keychain {
  public:
    enum class Status {
        success,
        // No such item. Only ever reported when the keyring could be searched.
        notFound,
        // Locked, absent, no session bus, access refused: the keyring could not be used, so
        // nothing can be said about the item.
        unavailable,
    };
    struct ReadResult {
        Status status = Status::unavailable;
        QByteArray data;
    };

    virtual ~Keychain() = default;
    virtual ReadResult read(const QString& service, const QString& account) = 0;
    // Replaces the item's data, or adds the item.
    virtual Status write(const QString& service, const QString& account,
                         const QByteArray& data) = 0;
    // success only once no such item is left; an item that was never there counts as removed.
    virtual Status remove(const QString& service, const QString& account) = 0;
};

}  // namespace pilo
