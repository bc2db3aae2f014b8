/*
 * Hands out leases on at most size_ connections. acquire reuses an idle one or opens a new one,
 * and a lease's end returns it through giveBack, which wakes one waiter. open_ counts idle and
 * leased connections together.
 */
#include "server/store/connection_pool.h"

namespace pilo::server {

int64_t integerOf(const std::optional<std::string>& column) {
    // A NULL column, such as MAX over an empty table, reads as 0.
    if (!column) return 0;
    try {
        return std::stoll(*column);
    } catch (const std::exception&) {
        throw DatabaseError("the database answered a number that is not one");
    }
}

// A size of 0 becomes 1, so acquire can always open at least one connection.
ConnectionPool::ConnectionPool(Opener opener, size_t size)
    : opener_(std::move(opener)), size_(size == 0 ? 1 : size) {}

ConnectionPool::Lease::~Lease() {
    if (connection_) pool_->giveBack(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock guard(lock_);
    freed_.wait(guard, [this] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    // The slot is reserved before unlocking, so the open runs outside the lock without letting
    // other threads pass size_. A failed open gives the slot back and wakes a waiter.
    ++open_;
    guard.unlock();
    try {
        return Lease(*this, opener_());
    } catch (...) {
        guard.lock();
        --open_;
        freed_.notify_one();
        throw;
    }
}

void ConnectionPool::giveBack(std::unique_ptr<SqlConnection> connection) {
    const bool keep = connection->reusable();
    if (!keep) connection.reset();  // closed before taking the lock
    std::lock_guard guard(lock_);
    if (keep) {
        idle_.push_back(std::move(connection));
    } else {
        --open_;
    }
    freed_.notify_one();
}

}  // namespace pilo::server
