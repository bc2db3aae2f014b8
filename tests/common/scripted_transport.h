/*
 * Provides a gateway transport whose replies come from a test script and whose calls can be
 * paused. Each call records its path and body and counts itself under one mutex. A single
 * condition variable wakes both waitForCalls and any call held by holdNextCall until release. The
 * reply is computed outside the lock, so a test can read calls, the last body or the last path
 * while a held or slow answer is pending.
 */
#pragma once

#include "translation/gateway.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pilo::test {

// A transport whose answers the test scripts; it can hold a call until released.
class ScriptedTransport {
  public:
    // The default reply echoes the request's text with a T: prefix, so text ab yields translation
    // T:ab.
    std::function<QJsonObject(const QJsonObject&)> answer = [](const QJsonObject& body) {
        return QJsonObject{{"translation", "T:" + body.value("text").toString()}};
    };

    // When set, answers by the call's number (1 for the first), fixed when the call arrives.
    std::function<QJsonObject(int call, const QJsonObject&)> answerForCall;

    Gateway::Transport function() {
        return [this](const QString& path, const QJsonObject& body) {
            int call = 0;
            {
                std::unique_lock lock(mutex_);
                paths_.append(path);
                bodies_.append(body);
                // The count is taken and announced before any hold, so waitForCalls(n) returns
                // while the n-th call is still held.
                call = ++calls_;
                cv_.notify_all();
                // Only the first call after holdNextCall is held. released_ is cleared afterwards,
                // so a later hold waits for a new release. A release made before the call arrives
                // lets it through at once.
                if (holdNext_) {
                    holdNext_ = false;
                    cv_.wait(lock, [this] { return released_; });
                    released_ = false;
                }
            }
            // answerForCall takes precedence over answer when both are set. The call number comes
            // from the moment the call arrived, not from when it was released.
            const QJsonObject reply = answerForCall ? answerForCall(call, body) : answer(body);
            std::lock_guard lock(mutex_);
            ++returned_;
            return reply;
        };
    }
    // Calls that have produced their answer.
    int returned() {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    void holdNextCall() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    bool waitForCalls(int n) {
        std::unique_lock lock(mutex_);
        // Returns false if fewer than n calls have arrived within ten seconds.
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= n; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    QJsonObject lastBody() {
        std::lock_guard lock(mutex_);
        return bodies_.last();
    }
    QString lastPath() {
        std::lock_guard lock(mutex_);
        return paths_.last();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    QStringList paths_;
    QList<QJsonObject> bodies_;
    int calls_ = 0;
    int returned_ = 0;
    bool holdNext_ = false;
    bool released_ = false;
};

}  // namespace pilo::test
