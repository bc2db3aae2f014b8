#pragma once

#include "server/store/sql_connection.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pilo::server {

// Up to `size` connections opened on demand and shared by the server's threads; a thread waits
// when all are out.
class ConnectionPool {
  public:
    using Opener = std::function<std::unique_ptr<SqlConnection>()>;
    ConnectionPool(Opener opener, size_t size);

    // A connection for the lease's life; it goes back to the pool (or is dropped when it is no
    // longer usable) when the lease ends.
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        SqlConnection& operator*() const { return *connection_; }
        SqlConnection* operator->() const { return connection_.get(); }

      private:
        ConnectionPool* pool_;
        std::unique_ptr<SqlConnection> connection_;
    };

    Lease acquire();

  private:
    void giveBack(std::unique_ptr<SqlConnection> connection);

    Opener opener_;
    size_t size_;
    std::mutex lock_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    size_t open_ = 0;
};

}  // namespace pilo::server
