/*
 * A scripted phone-account client that tests drive from any thread. Each request first passes
 * through arrive, which records it and may block on the condition variable while held. Only then
 * does it take the lock again to consume a queued failure or answer for its operation or path.
 * Login sets the user from the request's phone, logout clears it, and stop counts itself and
 * releases held requests.
 */
#pragma once

#include "account/phone_account_client.h"
#include "platform/error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace pilo::test {

// An account client that answers at once from a script, records every request in order, and
// can hold requests on their worker thread until the test lets them go.
class FakePhoneAccount : public PhoneAccountClient {
  public:
    struct Request {
        QString operation;  // "call", "login" or "logout"
        QString path;
        QJsonObject body;
        bool operator==(const Request&) const = default;
        // Lets GoogleTest print a request as operation, path and compact JSON body when a
        // comparison fails.
        friend void PrintTo(const Request& request, std::ostream* out) {
            *out << request.operation.toStdString() << " " << request.path.toStdString() << " "
                 << QJsonDocument(request.body).toJson(QJsonDocument::Compact).toStdString();
        }
    };

    std::optional<QJsonObject> user() override {
        std::lock_guard lock(mutex_);
        return user_;
    }
    std::optional<QString> token() override {
        std::lock_guard lock(mutex_);
        if (!user_) return std::nullopt;
        // Any set user yields the same 43-character token of 't'; without a user there is none.
        return QString(43, u't');
    }
    QJsonObject call(const QString& path, const QJsonObject& body) override {
        arrive({"call", path, body});
        std::lock_guard lock(mutex_);
        // A queued failure is thrown before any answer is taken, so the answer queue is left for
        // the next call.
        throwScriptedFailure("call");
        if (!answers_[path].empty()) {
            QJsonObject answer = answers_[path].front();
            answers_[path].pop_front();
            return answer;
        }
        // With no scripted answer, every path answers the same challenge identifier.
        return {{"challenge_id", "challenge-1"}};
    }
    void login(const QString& path, const QJsonObject& body) override {
        arrive({"login", path, body});
        std::lock_guard lock(mutex_);
        throwScriptedFailure("login");
        // The user keeps only the phone from the body; the request's other fields are dropped.
        user_ = QJsonObject{{"phone", body.value("phone")}};
    }
    void logout() override {
        // Logout is recorded under the fixed path auth/logout with an empty body.
        arrive({"logout", "auth/logout", {}});
        std::lock_guard lock(mutex_);
        throwScriptedFailure("logout");
        user_.reset();
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        ++stops;
        // Clears the hold as release does, so threads waiting in arrive can finish after stop.
        held_ = false;
        released_.notify_all();
    }

    void setUser(std::optional<QJsonObject> user) {
        std::lock_guard lock(mutex_);
        user_ = std::move(user);
    }
    // The next request of the operation ("call", "login", "logout") fails with this error.
    void failNext(const QString& operation, Error error) {
        std::lock_guard lock(mutex_);
        failures_[operation].push_back(std::move(error));
    }
    // The next call of path answers this.
    void answerNext(const QString& path, QJsonObject answer) {
        std::lock_guard lock(mutex_);
        answers_[path].push_back(std::move(answer));
    }
    // Requests from now on wait on their thread until release().
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    int stops = 0;

  private:
    // The request is recorded before waiting, so requests() lists a held request already. waiting_
    // counts threads blocked here, and the predicate keeps spurious wakeups from slipping through.
    void arrive(Request request) {
        std::unique_lock lock(mutex_);
        requests_.push_back(std::move(request));
        ++waiting_;
        released_.wait(lock, [this] { return !held_; });
        --waiting_;
    }
    void throwScriptedFailure(const QString& operation) {
        // Queues are per operation name; operator[] creates an empty queue for a name not seen
        // before.
        std::deque<Error>& failures = failures_[operation];
        if (failures.empty()) return;
        // Copied out before popping, because pop_front destroys the entry that front refers to.
        const Error error = failures.front();
        failures.pop_front();
        throw error;
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::optional<QJsonObject> user_;
    QMap<QString, std::deque<Error>> failures_;
    QMap<QString, std::deque<QJsonObject>> answers_;
    std::vector<Request> requests_;
    bool held_ = false;
    int waiting_ = 0;
};

}  // namespace pilo::test
