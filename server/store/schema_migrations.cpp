#include "server/store/schema_migrations.h"

#include "server/store/sql_transaction.h"

namespace pilo::server {
namespace {

// Any fixed number: the lock only has to be the same for every server of one database.
constexpr const char* kTakeMigrationLock = "SELECT pg_advisory_xact_lock(7263411)";

}  // namespace

const std::vector<Migration>& accountMigrations() {
    static const std::vector<Migration> migrations = {
        {1,
         {
             // password_hash: an Argon2id string with its salt and parameters; NULL: none set.
             "CREATE TABLE accounts ("
             " id TEXT PRIMARY KEY,"
             " phone TEXT NOT NULL UNIQUE,"
             " password_hash TEXT,"
             " password_failures INTEGER NOT NULL DEFAULT 0,"
             " created_at BIGINT NOT NULL)",
             // token_hash: SHA-256 of the bearer token; the token itself is never kept.
             // expires_at: NULL for a session kept until logout.
             "CREATE TABLE sessions ("
             " token_hash TEXT PRIMARY KEY,"
             " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " device_id TEXT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " last_used_at BIGINT NOT NULL,"
             " expires_at BIGINT)",
             "CREATE INDEX sessions_by_account ON sessions(account_id)",
             // code_hash: SHA-256 of the challenge, phone, device and code together.
             "CREATE TABLE sms_challenges ("
             " id TEXT PRIMARY KEY,"
             " phone TEXT NOT NULL,"
             " device_id TEXT NOT NULL,"
             " code_hash TEXT NOT NULL,"
             " attempts INTEGER NOT NULL DEFAULT 0,"
             " created_at BIGINT NOT NULL,"
             " expires_at BIGINT NOT NULL)",
             "CREATE INDEX sms_challenges_by_expiry ON sms_challenges(expires_at)",
             // Windows of the limits: codes sent and failed logins per phone, device, address.
             "CREATE TABLE limit_windows ("
             " name TEXT PRIMARY KEY,"
             " window_start BIGINT NOT NULL,"
             " hits INTEGER NOT NULL,"
             " last_at BIGINT NOT NULL)",
         }},
    };
    return migrations;
}

namespace {

// Inside a transaction: waits for any other server migrating the same database, then reads
// the version (0 for a new database).
int lockedVersion(SqlConnection& connection) {
    if (connection.dialect() == SqlDialect::postgresql) connection.run(kTakeMigrationLock);
    connection.execute(
        "CREATE TABLE IF NOT EXISTS schema_version ("
        " version INTEGER PRIMARY KEY,"
        " applied_at BIGINT NOT NULL)");
    return int(integerOf(connection.run("SELECT MAX(version) FROM schema_version").at(0).at(0)));
}

}  // namespace

int migrate(SqlConnection& connection, const std::vector<Migration>& migrations, int64_t now) {
    int version = 0;
    for (const Migration& migration : migrations) {
        SqlTransaction transaction(connection);
        version = lockedVersion(connection);
        if (migration.version <= version) continue;  // applied before, or by another server
        for (const std::string& statement : migration.statements) connection.execute(statement);
        connection.run("INSERT INTO schema_version (version, applied_at) VALUES ($1, $2)",
                       {int64_t(migration.version), now});
        transaction.commit();
        version = migration.version;
    }
    {
        SqlTransaction transaction(connection);
        version = lockedVersion(connection);
        transaction.commit();
    }
    const int known = migrations.empty() ? 0 : migrations.back().version;
    if (version > known) {
        throw DatabaseError("the database's schema is at version " + std::to_string(version) +
                            ", newer than this server knows (" + std::to_string(known) +
                            "): run a newer pilo-server");
    }
    return version;
}

}  // namespace pilo::server
