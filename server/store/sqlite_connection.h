#pragma once

#include "server/store/sql_connection.h"

#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace pilo::server {

// A connection to an SQLite file (or ":memory:") in WAL mode: readers do not wait for the
// writer, and a writer waits up to five seconds for another.
class SqliteConnection final : public SqlConnection {
  public:
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection() override;

    SqlDialect dialect() const override { return SqlDialect::sqlite; }
    SqlRows run(const std::string& sql, const SqlParams& params) override;
    void execute(const std::string& sql) override;
    bool reusable() const override;

  private:
    struct CloseDatabase {
        void operator()(sqlite3* database) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    Statement prepare(const std::string& sql);
    SqlRows step(sqlite3_stmt* statement);
    [[noreturn]] void fail(const std::string& what) const;

    // Declared first so that the statements are finalized before the database closes.
    std::unique_ptr<sqlite3, CloseDatabase> database_;
    std::unordered_map<std::string, Statement> statements_;
};

}  // namespace pilo::server
