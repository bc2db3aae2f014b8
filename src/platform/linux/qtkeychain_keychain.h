#pragma once

#include "platform/keychain.h"

namespace pilo {

// The desktop keyring through QtKeychain, which speaks the Secret Service (gnome-keyring,
// KeePassXC, ...) over the session bus. Never falls back to storing anything in the clear.
class QtKeychainKeychain : public Keychain {
  public:
    ReadResult read(const QString& service, const QString& account) override;
    Status write(const QString& service, const QString& account, const QByteArray& data) override;
    Status remove(const QString& service, const QString& account) override;
};

}  // namespace pilo
