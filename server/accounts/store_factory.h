#pragma once

#include "server/accounts/account_store.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pilo::server {

// "sqlite:PATH" (a file, created when missing, or "sqlite::memory:"), or "postgresql://..." /
// "postgres://..." in libpq's URI form. Opens the database and brings its schema up to date.
// Throws DatabaseError when the database cannot be opened or migrated, std::invalid_argument
// for a URL of neither kind.
std::shared_ptr<AccountStore> openAccountStore(const std::string& url, int64_t now);

// The URL without its password, for messages and the log.
std::string redactedDatabaseUrl(const std::string& url);

}  // namespace pilo::server
