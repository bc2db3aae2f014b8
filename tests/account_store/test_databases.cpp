#include "account_store/test_databases.h"

#include "server/accounts/secrets.h"
#include "server/store/postgres_connection.h"

#include <cstdlib>

namespace pilo::test {
namespace {

// The URL with its database (the path after the authority) replaced.
std::string withDatabase(const std::string& url, const std::string& database) {
    const size_t authority = url.find("://") + 3;
    const size_t path = url.find('/', authority);
    const size_t query = url.find('?', authority);
    const std::string head = url.substr(0, path == std::string::npos ? query : path);
    return head + "/" + database + (query == std::string::npos ? "" : url.substr(query));
}

}  // namespace

std::optional<std::string> testPostgresUrl() {
    const char* url = std::getenv("PILO_TEST_POSTGRES_URL");
    if (!url || !*url) return std::nullopt;
    return std::string(url);
}

TemporaryPostgresDatabase::TemporaryPostgresDatabase(const std::string& serverUrl)
    : serverUrl_(serverUrl),
      name_((server::initializeSecrets(), "pilo_test_" + server::randomHex(8))) {
    // CREATE DATABASE takes no parameters; the name is ours, of hexadecimal digits only.
    server::PostgresConnection(serverUrl_).execute("CREATE DATABASE " + name_);
    url_ = withDatabase(serverUrl_, name_);
}

TemporaryPostgresDatabase::~TemporaryPostgresDatabase() {
    try {
        server::PostgresConnection(serverUrl_).execute("DROP DATABASE " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // Left for the end of the run, when scripts/test.sh removes the whole cluster.
    }
}

}  // namespace pilo::test
