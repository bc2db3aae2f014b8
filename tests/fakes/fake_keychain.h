/*
 * An in-memory keyring shared across threads. Every store access takes one mutex, while the
 * failure switches and call counters are atomics a test may flip or read without it. Items are
 * keyed by the pair of service and account.
 */
#pragma once

#include "platform/keychain.h"

#include <QMap>
#include <QPair>

#include <atomic>
#include <mutex>
#include <optional>

namespace pilo::test {

// An in-memory keyring whose answers a test can break: unavailable as a whole, or for one kind
// of request.
class FakeKeychain : public Keychain {
  public:
    ReadResult read(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        // Counters go up before the failure check, so refused requests are counted too.
        ++reads;
        // unavailable breaks all three operations; readUnavailable breaks only reads.
        if (unavailable || readUnavailable) return {Status::unavailable, {}};
        const auto it = items_.find({service, account});
        if (it == items_.end()) return {Status::notFound, {}};
        return {Status::success, *it};
    }
    Status write(const QString& service, const QString& account, const QByteArray& data) override {
        std::lock_guard lock(mutex_);
        ++writes;
        if (unavailable || writeUnavailable) return Status::unavailable;
        // insert replaces any item already stored under the same service and account.
        items_.insert({service, account}, data);
        return Status::success;
    }
    Status remove(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        ++removals;
        if (unavailable || removeUnavailable) return Status::unavailable;
        // Removing an absent item still answers success.
        items_.remove({service, account});
        return Status::success;
    }

    // item and setItem reach the store directly, bypassing the switches and counters, for
    // arranging and checking state.
    std::optional<QByteArray> item(const QString& service, const QString& account) const {
        std::lock_guard lock(mutex_);
        const auto it = items_.find({service, account});
        if (it == items_.end()) return std::nullopt;
        return *it;
    }
    void setItem(const QString& service, const QString& account, const QByteArray& data) {
        std::lock_guard lock(mutex_);
        items_.insert({service, account}, data);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

    std::atomic<bool> unavailable = false;
    std::atomic<bool> readUnavailable = false;
    std::atomic<bool> writeUnavailable = false;
    std::atomic<bool> removeUnavailable = false;
    std::atomic<int> reads = 0;
    std::atomic<int> writes = 0;
    std::atomic<int> removals = 0;

  private:
    mutable std::mutex mutex_;
    QMap<QPair<QString, QString>, QByteArray> items_;
};

}  // namespace pilo::test
