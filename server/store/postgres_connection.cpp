/*
 * Wraps one libpq connection. run prepares each distinct SQL text once on the server, remembers
 * the generated name, and then executes it with every parameter sent as text. execute sends
 * one-off statements unprepared. Every libpq result passes through checked, which owns it and
 * turns any status other than command or tuples OK into a DatabaseError that carries only the
 * server's primary message.
 */
#include "server/store/postgres_connection.h"

#include <libpq-fe.h>

namespace pilo::server {
namespace {

struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clear>;

// Only the primary message: the detail may quote the values of the row concerned.
[[noreturn]] void fail(const std::string& what, const PGresult* result, PGconn* connection) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : PQerrorMessage(connection);
    // libpq messages end in a newline, and trimming it keeps the thrown text on one line.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    throw DatabaseError("postgresql: " + what + ": " + message);
}

Result checked(PGresult* raw, PGconn* connection, const char* what) {
    // The result is owned before the status check, so it is cleared even when fail throws; a null
    // result from libpq counts as a fatal error.
    Result result(raw);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(what, result.get(), connection);
    return result;
}

SqlRows rowsOf(const PGresult* result) {
    SqlRows rows;
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        SqlRow row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            // NULL columns become nullopt, and other values are copied with their stated length in
            // libpq's text format.
            if (PQgetisnull(result, r, c)) {
                row.emplace_back(std::nullopt);
            } else {
                row.emplace_back(
                    std::string(PQgetvalue(result, r, c), size_t(PQgetlength(result, r, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Notices such as "relation already exists, skipping" are not worth a log line.
void ignoreNotice(void*, const char*) {}

}  // namespace

void PostgresConnection::Finish::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

PostgresConnection::PostgresConnection(const std::string& url)
    : connection_(PQconnectdb(url.c_str())) {
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
        // libpq's message names the host and the user, never the password.
        fail("cannot connect", nullptr, connection_.get());
    }
    // Installed only once the connection is known to be good; from then on the server's notices
    // are dropped instead of printed.
    PQsetNoticeProcessor(connection_.get(), ignoreNotice, nullptr);
}

SqlRows PostgresConnection::run(const std::string& sql, const SqlParams& params) {
    PGconn* connection = connection_.get();
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        // Names follow the map's size, so the first statement is pilo_1 and the next pilo_2. The
        // key is the exact SQL text, so the same query spelled differently is prepared again.
        const std::string name = "pilo_" + std::to_string(prepared_.size() + 1);
        checked(PQprepare(connection, name.c_str(), sql.c_str(), 0, nullptr), connection,
                "cannot prepare a statement");
        found = prepared_.emplace(sql, name).first;
    }
    // texts is sized before any c_str is taken, so no reallocation moves the strings that values
    // points into. A null parameter keeps its nullptr, which libpq sends as NULL.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
        if (const auto* number = std::get_if<int64_t>(&params[i])) {
            texts[i] = std::to_string(*number);
            values[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            values[i] = text->c_str();
        }
    }
    // Lengths and formats are passed as null, so every parameter goes as NUL-terminated text; the
    // final 0 asks for text results.
    const Result result =
        checked(PQexecPrepared(connection, found->second.c_str(), int(params.size()), values.data(),
                               nullptr, nullptr, 0),
                connection, "statement failed");
    return rowsOf(result.get());
}

void PostgresConnection::execute(const std::string& sql) {
    // The extended protocol with no parameters: one statement, never a script.
    checked(PQexecParams(connection_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0),
            connection_.get(), "statement failed");
}

// A broken connection, or one left in an open or failed transaction, is not idle, so the pool
// closes it instead of handing it out again.
bool PostgresConnection::reusable() const {
    return PQstatus(connection_.get()) == CONNECTION_OK &&
           PQtransactionStatus(connection_.get()) == PQTRANS_IDLE;
}

}  // namespace pilo::server
