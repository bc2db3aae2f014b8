#pragma once

#include "server/store/sql_connection.h"

#include <memory>
#include <string>
#include <unordered_map>

struct pg_conn;

namespace pilo::server {

// A libpq connection; each statement is prepared once under a name of its own and then only
// executed with bound parameters.
class PostgresConnection final : public SqlConnection {
  public:
    explicit PostgresConnection(const std::string& url);

    SqlDialect dialect() const override { return SqlDialect::postgresql; }
    SqlRows run(const std::string& sql, const SqlParams& params) override;
    void execute(const std::string& sql) override;
    bool reusable() const override;

  private:
    struct Finish {
        void operator()(pg_conn* connection) const;
    };

    std::unique_ptr<pg_conn, Finish> connection_;
    std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
};

}  // namespace pilo::server
