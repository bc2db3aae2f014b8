/*
 * Phone-account client that sends each request as a JSON POST over its own HTTPS session. The
 * session (token and user) is kept in the keyring and cached in session_ under lock_. call adds
 * the device id and any bearer token, then turns the outcome into an answer or throws a
 * GatewayError. login and logout update the keyring first and the cache afterwards. sessions_
 * tracks requests in flight under sessionsLock_, so stop can invalidate them from another thread,
 * and every call started after stop is invalidated at once.
 */
#include "account/native_phone_account.h"

#include "account/account_answer.h"
#include "account/account_texts.h"
#include "account/device_identifier.h"
#include "platform/error.h"
#include "platform/gateway_error.h"
#include "platform/keychain.h"
#include "service/https_session.h"
#include "service/server_trust.h"
#include "service/service_endpoints.h"

#include <QJsonDocument>

namespace pilo {

namespace {

// No transfer, one cut short or an answer over the limit is no answer; the rest is the answer
// rule's.
QJsonObject interpretAccountAnswer(const HttpsOutcome& outcome) {
    // A response with any HTTP status gets past this check; what that status means is decided by
    // accountAnswer.
    if (outcome.kind != HttpsOutcome::Kind::response || outcome.bodyOverLimit) {
        throw GatewayError(account_texts::kTimeout);
    }
    return accountAnswer(outcome.httpStatus, outcome.body);
}

}  // namespace

NativePhoneAccount::NativePhoneAccount(Bundle bundle, Keychain& keychain, Limits limits,
                                       QString machineIdPath)
    : bundle_(std::move(bundle)),
      keychain_(keychain),
      limits_(limits),
      machineIdPath_(std::move(machineIdPath)) {}

std::optional<QJsonObject> NativePhoneAccount::session() {
    std::lock_guard lock(lock_);
    // loaded_ stays false only while the keyring reports unavailable, so the next call reads it
    // again. An answer other than success or unavailable marks the session as loaded and empty.
    if (!loaded_) {
        const Keychain::ReadResult stored = keychain_.read(kKeychainService, kKeychainAccount);
        // A keyring that cannot answer now is asked again next time, never taken for empty.
        loaded_ = stored.status != Keychain::Status::unavailable;
        if (stored.status == Keychain::Status::success) {
            // Stored data that storedSession rejects leaves the session empty, the same as having
            // no stored session.
            if (auto kept = storedSession(stored.data)) session_ = std::move(kept);
        }
    }
    return session_;
}

std::optional<QJsonObject> NativePhoneAccount::user() {
    const std::optional<QJsonObject> current = session();
    if (!current) return std::nullopt;
    return sessionUser(*current);
}

std::optional<QString> NativePhoneAccount::token() {
    const std::optional<QJsonObject> current = session();
    if (!current) return std::nullopt;
    // The keyring is outside input: only a token of the right shape may go into a header.
    return sessionToken(*current);
}

std::optional<QString> NativePhoneAccount::deviceID() {
    // Read at most once per object: a missing or malformed machine id is remembered as none until
    // the object is gone.
    std::call_once(deviceOnce_, [this] { deviceID_ = readDeviceIdentifier(machineIdPath_); });
    return deviceID_;
}

void NativePhoneAccount::stop() {
    std::lock_guard lock(sessionsLock_);
    stopped_ = true;
    for (HttpsSession* session : sessions_) session->invalidate();
}

QJsonObject NativePhoneAccount::call(const QString& path, const QJsonObject& body) {
    const std::optional<QString> device = deviceID();
    if (!device) throw GatewayError(account_texts::kDeviceUnavailable);

    // A fresh trust and session per call, so calls never share a connection.
    auto trust = std::make_shared<const ServerTrust>(bundle_);
    HttpsSession session(trust);
    {
        std::lock_guard lock(sessionsLock_);
        // A call begun after stop is invalidated before it is sent, so stop also covers requests
        // that race with it.
        if (stopped_) session.invalidate();
        sessions_.insert(&session);
    }
    // Removes the session on every way out of call, exceptions included, so stop never touches a
    // session that has already been destroyed.
    struct Forget {
        NativePhoneAccount* account;
        HttpsSession* session;
        ~Forget() {
            std::lock_guard lock(account->sessionsLock_);
            account->sessions_.erase(session);
        }
    } forget{this, &session};

    HttpsRequest request;
    request.method = "POST";
    request.url = endpoints::urlFor(trust->origin(), endpoints::kAccountPrefix + path);
    request.timeout = limits_.requestTimeout;
    request.headers = {{"Content-Type", "application/json"}};
    // The token is read from the current session at call time, so logout's request still carries
    // the token it ends.
    if (const std::optional<QString> bearer = token()) {
        request.headers.append({"Authorization", "Bearer " + bearer->toUtf8()});
    }
    QJsonObject payload = body;
    payload.insert(QStringLiteral("device_id"), *device);
    request.body = QJsonDocument(payload).toJson(QJsonDocument::Compact);

    HttpsTask task;
    const HttpsOutcome outcome =
        session.send(request, task, limits_.waitLimit, endpoints::kMaxAnswerBytes);
    return interpretAccountAnswer(outcome);
}

void NativePhoneAccount::login(const QString& path, const QJsonObject& body) {
    QJsonObject payload = body;
    // These fields are inserted after the caller's body, so they replace any keys of the same name
    // in it.
    payload.insert(QStringLiteral("remember"), true);
    payload.insert(QStringLiteral("agreed"), true);
    payload.insert(QStringLiteral("consent_version"), kConsentVersion);
    const QJsonObject answer = call(path, payload);
    if (!isValidLoginAnswer(answer)) throw GatewayError(account_texts::kBadLoginAnswer);

    // Only the token and the user are kept from the answer; any other fields are dropped before
    // the session is stored.
    const QJsonObject next{{QStringLiteral("token"), answer.value(QStringLiteral("token"))},
                           {QStringLiteral("user"), answer.value(QStringLiteral("user"))}};
    // A keyring that is locked or absent is a failure, never a quiet sign-in for this run only.
    if (keychain_.write(kKeychainService, kKeychainAccount,
                        QJsonDocument(next).toJson(QJsonDocument::Compact)) !=
        Keychain::Status::success) {
        throw GatewayError(account_texts::kCannotSave);
    }
    // The cache changes only after the keyring write has succeeded, so a failed save leaves the
    // previous session in place.
    std::lock_guard lock(lock_);
    loaded_ = true;
    session_ = next;
}

void NativePhoneAccount::logout() {
    // If the server call throws, the keyring and the cached session are left as they were, so the
    // user stays signed in locally.
    call(endpoints::kLogout, QJsonObject());
    // Only unavailable counts as a failure; any other status, such as nothing being stored, still
    // clears the cached session.
    if (keychain_.remove(kKeychainService, kKeychainAccount) == Keychain::Status::unavailable) {
        throw GatewayError(account_texts::kCannotClear);
    }
    std::lock_guard lock(lock_);
    loaded_ = true;
    session_.reset();
}

}  // namespace pilo
