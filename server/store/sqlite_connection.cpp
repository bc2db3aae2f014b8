/*
 * Implements SqlConnection on one SQLite handle. run rewrites the parameter spelling, prepares
 * each distinct SQL text once and caches it, binds the values and steps it, collecting every row
 * as text. execute prepares a throwaway statement each time. Each SQLite error code becomes a
 * DatabaseError with the handle's message, and the constructor sets WAL journaling, a busy timeout
 * and foreign keys for the connection's life.
 */
#include "server/store/sqlite_connection.h"

#include <sqlite3.h>

namespace pilo::server {
namespace {

// "$1" (PostgreSQL's spelling) becomes "?1", SQLite's numbered parameter.
std::string sqliteParameters(const std::string& sql) {
    std::string converted = sql;
    for (char& c : converted) {
        if (c == '$') c = '?';
    }
    return converted;
}

// Resets the statement however the step ends, so it holds no read lock between uses.
struct ResetAfter {
    sqlite3_stmt* statement;
    ~ResetAfter() {
        // Clearing the bindings sets every parameter back to NULL, so a value bound for one call
        // never carries into the next.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

void SqliteConnection::CloseDatabase::operator()(sqlite3* database) const {
    sqlite3_close_v2(database);
}

void SqliteConnection::Finalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteConnection::SqliteConnection(const std::string& path) {
    sqlite3* opened = nullptr;
    const int status =
        sqlite3_open_v2(path.c_str(), &opened,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Taken into ownership before the status check because sqlite3_open_v2 may hand back a handle
    // even on failure. The deleter then closes it, and fail can still read its message.
    database_.reset(opened);
    if (status != SQLITE_OK) fail("cannot open " + path);
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(database_.get(), 5000);
    execute("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL loses no committed data on a crash of the process, only on power loss.
    execute("PRAGMA synchronous = NORMAL");
    execute("PRAGMA foreign_keys = ON");
}

SqliteConnection::~SqliteConnection() {
    // Finalizes each cached statement while database_ is still open.
    statements_.clear();
}

void SqliteConnection::fail(const std::string& what) const {
    throw DatabaseError("sqlite: " + what + ": " +
                        (database_ ? sqlite3_errmsg(database_.get()) : "out of memory"));
}

SqliteConnection::Statement SqliteConnection::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    const std::string text = sqliteParameters(sql);
    // SQLITE_PREPARE_PERSISTENT marks the statement as long-lived. Only the first statement in the
    // text is compiled.
    if (sqlite3_prepare_v3(database_.get(), text.c_str(), int(text.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        fail("cannot prepare a statement");
    }
    return Statement(statement);
}

SqlRows SqliteConnection::step(sqlite3_stmt* statement) {
    SqlRows rows;
    const int columns = sqlite3_column_count(statement);
    for (;;) {
        // Loops until SQLITE_DONE. Any code other than ROW or DONE throws, including busy once the
        // timeout has run out.
        const int status = sqlite3_step(statement);
        if (status == SQLITE_DONE) return rows;
        if (status != SQLITE_ROW) fail("statement failed");
        SqlRow row;
        row.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            // sqlite3_column_text converts numbers to text, and a null pointer is taken as SQL
            // NULL. column_bytes is read after it, so it gives that text's length.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            if (text) {
                row.emplace_back(std::string(text, size_t(sqlite3_column_bytes(statement, i))));
            } else {
                row.emplace_back(std::nullopt);
            }
        }
        rows.push_back(std::move(row));
    }
}

SqlRows SqliteConnection::run(const std::string& sql, const SqlParams& params) {
    auto found = statements_.find(sql);
    // The cache is keyed by the caller's SQL, before the parameter rewrite.
    if (found == statements_.end()) found = statements_.emplace(sql, prepare(sql)).first;
    sqlite3_stmt* statement = found->second.get();
    // Declared before binding, so the statement is reset even when a bind or a step throws.
    const ResetAfter reset{statement};
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] binds ?1.
        const int index = int(i) + 1;
        int status = SQLITE_OK;
        if (const auto* number = std::get_if<int64_t>(&params[i])) {
            status = sqlite3_bind_int64(statement, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            // SQLITE_TRANSIENT makes SQLite copy the text, since the string belongs to the caller.
            status = sqlite3_bind_text(statement, index, text->data(), int(text->size()),
                                       SQLITE_TRANSIENT);
        } else {
            status = sqlite3_bind_null(statement, index);
        }
        if (status != SQLITE_OK) fail("cannot bind a parameter");
    }
    return step(statement);
}

void SqliteConnection::execute(const std::string& sql) {
    // Not cached: the statement is finalized when this returns.
    const Statement statement = prepare(sql);
    step(statement.get());
}

bool SqliteConnection::reusable() const {
    // Autocommit off means a transaction is still open, for example after a ROLLBACK that failed,
    // and such a handle is not given out again.
    return database_ && sqlite3_get_autocommit(database_.get()) != 0;
}

}  // namespace pilo::server
