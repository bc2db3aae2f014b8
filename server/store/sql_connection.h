#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pilo::server {

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;
// A result row: each column as text, none for NULL (both databases agree on text).
using SqlRow = std::vector<std::optional<std::string>>;
using SqlRows = std::vector<SqlRow>;

// A database that failed or refused a statement. The text never holds bound values.
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class SqlDialect { sqlite, postgresql };

// One connection, used by one thread at a time. Statements are written once for both
// databases, with PostgreSQL's $1, $2... parameters.
class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    virtual SqlDialect dialect() const = 0;
    // Prepared on first use and kept for the connection's life; values only ever bound.
    virtual SqlRows run(const std::string& sql, const SqlParams& params = {}) = 0;
    // A statement without parameters that is not worth keeping (transaction control, schema).
    virtual void execute(const std::string& sql) = 0;
    // False when the connection is broken or left inside a transaction: the pool drops it.
    virtual bool reusable() const = 0;
};

int64_t integerOf(const std::optional<std::string>& column);

}  // namespace pilo::server
