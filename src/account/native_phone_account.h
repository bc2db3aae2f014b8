#pragma once

#include "account/account_answer.h"
#include "account/device_identifier.h"
#include "account/phone_account_client.h"
#include "platform/bundle.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>

namespace pilo {

class HttpsSession;
class Keychain;

// The phone-number account: SMS and password login, password change, logout, and the session
// kept in the desktop keyring so that it survives restarts. Made once by the application and
// handed to whoever needs it; several calls may run at the same time.
class NativePhoneAccount : public PhoneAccountClient {
  public:
    struct Limits {
        // How long a request may go without receiving a byte (connecting included).
        std::chrono::milliseconds requestTimeout{12000};
        // How long a call waits for its answer at most.
        std::chrono::milliseconds waitLimit{14000};
    };

    static inline const QString kKeychainService =
        QStringLiteral("com.pilo.zovizadud.phone-account");
    static inline const QString kKeychainAccount = QStringLiteral("session-v1");
    static inline const QString kConsentVersion = QStringLiteral("2026-11-14");

    // Each call reads the service address and its trust anchor from the bundle. The keychain
    // must outlive every call.
    NativePhoneAccount(Bundle bundle, Keychain& keychain, Limits limits,
                       QString machineIdPath = kMachineIdPath);
    NativePhoneAccount(Bundle bundle, Keychain& keychain)
        : NativePhoneAccount(std::move(bundle), keychain, Limits{}) {}

    std::optional<QJsonObject> user() override;
    std::optional<QString> token() override;
    QJsonObject call(const QString& path, const QJsonObject& body) override;
    void login(const QString& path, const QJsonObject& body) override;
    void logout() override;

    // Calls in flight and later ones fail as timed out.
    void stop() override;

    // Computed on first use, once; a failure is remembered too.
    std::optional<QString> deviceID();

  private:
    // The session, loaded from the keyring on first access.
    std::optional<QJsonObject> session();

    Bundle bundle_;
    Keychain& keychain_;
    Limits limits_;
    QString machineIdPath_;

    std::recursive_mutex lock_;  // the session
    bool loaded_ = false;
    std::optional<QJsonObject> session_;

    std::once_flag deviceOnce_;
    std::optional<QString> deviceID_;

    std::mutex sessionsLock_;  // the transfers in flight, for stop()
    std::set<HttpsSession*> sessions_;
    bool stopped_ = false;
};

}  // namespace pilo
