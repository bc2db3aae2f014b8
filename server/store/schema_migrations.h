#pragma once

#include "server/store/sql_connection.h"

#include <string>
#include <vector>

namespace pilo::server {

// One step of the schema: its statements run in one transaction with the row that records it.
struct Migration {
    int version;
    std::vector<std::string> statements;
};

// The account schema, oldest step first. Steps are only ever appended, never edited.
const std::vector<Migration>& accountMigrations();

// Brings the database up to the newest version in one transaction per step; several servers
// starting at once take turns. Throws DatabaseError when the database is newer than this
// server. Returns the version the database is at.
int migrate(SqlConnection& connection, const std::vector<Migration>& migrations, int64_t now);

}  // namespace pilo::server
