/*
 * Declares the SQL-backed AccountStore. It owns its connection pool, and each operation takes a
 * connection from the pool for its own run, so calls on one instance do not share a connection.
 */
#pragma once

#include "server/accounts/account_store.h"
#include "server/store/connection_pool.h"

#include <memory>

namespace pilo::server {

// The account store on SQLite or PostgreSQL: the same statements for both, through a pool of
// connections whose schema is already migrated.
class SqlAccountStore final : public AccountStore {
  public:
    // Takes ownership of the pool, whose schema has to be migrated already, as openAccountStore
    // does before constructing the store.
    explicit SqlAccountStore(std::unique_ptr<ConnectionPool> pool);

    void addChallenge(const NewChallenge& challenge) override;
    CodeCheck useCode(const std::string& challengeId, const std::string& phone,
                      const std::string& deviceId, const std::string& codeHash, int64_t now,
                      int maxAttempts) override;
    AccountRecord signIn(const SignIn& signIn) override;
    std::optional<AccountRecord> findAccount(const std::string& phone) override;
    int addPasswordFailure(const std::string& accountId) override;
    std::optional<SessionRecord> useSession(const std::string& tokenHash, int64_t now) override;
    bool revokeSession(const std::string& tokenHash) override;
    int sessionCount(const std::string& phone, int64_t now) override;
    std::optional<LimitRefusal> takeLimits(const std::vector<LimitRule>& rules,
                                           int64_t now) override;
    int64_t hits(const std::string& name, int64_t window, int64_t now) override;

  private:
    // Each method acquires one connection from this pool and holds it until the method returns.
    std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace pilo::server
