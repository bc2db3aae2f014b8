#pragma once

#include "server/store/sql_connection.h"

namespace pilo::server {

// BEGIN now, COMMIT on commit(), ROLLBACK when left without it (an exception on the way).
// SQLite takes the write lock at once, so two writers never deadlock upgrading a read lock.
class SqlTransaction {
  public:
    explicit SqlTransaction(SqlConnection& connection) : connection_(connection) {
        connection_.execute(connection_.dialect() == SqlDialect::sqlite ? "BEGIN IMMEDIATE"
                                                                        : "BEGIN");
    }
    ~SqlTransaction() {
        if (done_) return;
        try {
            connection_.execute("ROLLBACK");
        } catch (const DatabaseError&) {
            // The connection reports itself unusable and the pool drops it.
        }
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit() {
        connection_.execute("COMMIT");
        done_ = true;
    }

  private:
    SqlConnection& connection_;
    bool done_ = false;
};

}  // namespace pilo::server
