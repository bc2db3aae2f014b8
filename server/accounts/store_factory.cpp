#include "server/accounts/store_factory.h"

#include "server/accounts/sql_account_store.h"
#include "server/store/postgres_connection.h"
#include "server/store/schema_migrations.h"
#include "server/store/sqlite_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace pilo::server {
namespace {

// SQLite allows one writer at a time anyway; more connections only let reads run beside it.
constexpr size_t kSqliteConnections = 4;
constexpr size_t kPostgresConnections = 8;

// The file holds password hashes: only the server's user may read it. SQLite gives its -wal
// and -shm files the database file's mode.
void createPrivateFile(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) throw DatabaseError("sqlite: cannot create " + path.string());
    ::close(descriptor);
}

std::unique_ptr<ConnectionPool> sqlitePool(const std::string& path) {
    if (path == ":memory:") {
        // Every in-memory connection is a database of its own: one connection only.
        return std::make_unique<ConnectionPool>(
            [] { return std::make_unique<SqliteConnection>(":memory:"); }, 1);
    }
    if (path.empty())
        throw std::invalid_argument("sqlite: needs a file, e.g. sqlite:/var/lib/x.db");
    try {
        createPrivateFile(path);
    } catch (const std::filesystem::filesystem_error& error) {
        throw DatabaseError(std::string("sqlite: ") + error.what());
    }
    return std::make_unique<ConnectionPool>(
        [path] { return std::make_unique<SqliteConnection>(path); }, kSqliteConnections);
}

}  // namespace

std::shared_ptr<AccountStore> openAccountStore(const std::string& url, int64_t now) {
    std::unique_ptr<ConnectionPool> pool;
    if (url.starts_with("sqlite:")) {
        pool = sqlitePool(url.substr(7));
    } else if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        pool = std::make_unique<ConnectionPool>(
            [url] { return std::make_unique<PostgresConnection>(url); }, kPostgresConnections);
    } else {
        throw std::invalid_argument("expected sqlite:PATH or postgresql://...");
    }
    {
        auto connection = pool->acquire();
        migrate(*connection, accountMigrations(), now);
    }
    return std::make_shared<SqlAccountStore>(std::move(pool));
}

std::string redactedDatabaseUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t at = url.find('@', scheme + 3);
    if (at == std::string::npos) return url;
    const size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace pilo::server
