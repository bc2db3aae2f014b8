/*
 * Implements the account store with plain SQL, taking one pooled connection per call. It keeps SMS
 * challenges with hashed codes and counted attempts, accounts with password hashes and failure
 * counts, sessions keyed by token hash, and named rate-limit windows. Races between servers are
 * handled by conditional UPDATE or DELETE statements with RETURNING, or by a transaction where
 * several rows change together; takeLimits also locks each window row on PostgreSQL. Old
 * challenges and idle limit windows are purged only when a new challenge is added or limits are
 * taken.
 */
#include "server/accounts/sql_account_store.h"

#include "server/store/sql_transaction.h"

#include <sodium.h>

namespace pilo::server {
namespace {

// Last used is written at most once a minute, so that checking a token is a read.
constexpr int64_t kLastUsedGranularity = 60;
// Challenges and limit windows are kept this long after they stop mattering.
constexpr int64_t kKeepExpired = 86400;

// A missing expiry is stored as NULL, which useSession and sessionCount treat as never expiring.
SqlValue valueOf(const std::optional<int64_t>& number) {
    return number ? SqlValue(*number) : SqlValue(nullptr);
}

// sodium_memcmp takes the same time wherever the bytes differ; it needs equal lengths, hence the
// size test first.
bool sameHash(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

AccountRecord accountOf(const SqlRow& row) {
    // Columns come in kSelectAccount's order; a NULL id or phone becomes empty, while a NULL
    // password_hash stays none.
    return {row.at(0).value_or(""), row.at(1).value_or(""), row.at(2), int(integerOf(row.at(3)))};
}

const std::string kSelectAccount =
    "SELECT id, phone, password_hash, password_failures FROM accounts WHERE phone = $1";

// The window row, created empty when missing; on PostgreSQL also locked until the transaction
// ends, so that servers sharing the database count each hit once (SQLite's transaction holds
// the whole database already).
SqlRow lockedWindow(SqlConnection& connection, const std::string& name, int64_t now) {
    // A new row starts its window now with no hits, so the first hit in takeLimits falls in that
    // window.
    connection.run(
        "INSERT INTO limit_windows (name, window_start, hits, last_at) VALUES ($1, $2, 0, 0) "
        "ON CONFLICT (name) DO NOTHING",
        {name, now});
    const std::string select =
        "SELECT window_start, hits, last_at FROM limit_windows WHERE name = $1";
    // The INSERT just before guarantees a row for the name, so at(0) finds one.
    return connection
        .run(connection.dialect() == SqlDialect::postgresql ? select + " FOR UPDATE" : select,
             {name})
        .at(0);
}

}  // namespace

SqlAccountStore::SqlAccountStore(std::unique_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}

void SqlAccountStore::addChallenge(const NewChallenge& challenge) {
    auto connection = pool_->acquire();
    // Challenges that expired more than a day before the new one's creation are dropped first: one
    // created at 200000 removes those expiring before 113600.
    connection->run("DELETE FROM sms_challenges WHERE expires_at < $1",
                    {challenge.createdAt - kKeepExpired});
    connection->run(
        "INSERT INTO sms_challenges (id, phone, device_id, code_hash, attempts, created_at, "
        "expires_at) VALUES ($1, $2, $3, $4, 0, $5, $6)",
        {challenge.id, challenge.phone, challenge.deviceId, challenge.codeHash, challenge.createdAt,
         challenge.expiresAt});
}

CodeCheck SqlAccountStore::useCode(const std::string& challengeId, const std::string& phone,
                                   const std::string& deviceId, const std::string& codeHash,
                                   int64_t now, int maxAttempts) {
    auto connection = pool_->acquire();
    const SqlRows found = connection->run(
        "SELECT phone, device_id, code_hash, attempts, expires_at FROM sms_challenges "
        "WHERE id = $1",
        {challengeId});
    if (found.empty()) return CodeCheck::unknown;
    const SqlRow& row = found.front();
    // A challenge of another phone or device answers unknown, exactly like a missing id, so the
    // caller cannot tell the two cases apart.
    if (row.at(0) != phone || row.at(1) != deviceId) return CodeCheck::unknown;
    // An expiry equal to now already counts as expired, and expiry is checked before attempts.
    if (integerOf(row.at(4)) <= now) return CodeCheck::expired;
    if (integerOf(row.at(3)) >= maxAttempts) return CodeCheck::exhausted;
    // Each change is conditional, so two servers checking one challenge at once cannot both
    // accept it or exceed its attempts.
    if (!sameHash(row.at(2).value_or(""), codeHash)) {
        const SqlRows counted = connection->run(
            "UPDATE sms_challenges SET attempts = attempts + 1 WHERE id = $1 AND attempts < $2 "
            "RETURNING attempts",
            {challengeId, int64_t(maxAttempts)});
        // No row was updated because the last attempt was used by another check between the SELECT
        // and this UPDATE.
        if (counted.empty()) return CodeCheck::exhausted;
        // With maxAttempts 5, the update that returns 5 is the fifth wrong code and reports
        // wrongLast; returns of 1 to 4 report wrong.
        return integerOf(counted.front().at(0)) >= maxAttempts ? CodeCheck::wrongLast
                                                               : CodeCheck::wrong;
    }
    const SqlRows used =
        connection->run("DELETE FROM sms_challenges WHERE id = $1 AND attempts < $2 RETURNING id",
                        {challengeId, int64_t(maxAttempts)});
    // Only one DELETE can return the row, so a code is accepted at most once; losing the race, or
    // an exhausted challenge, reads as unknown.
    return used.empty() ? CodeCheck::unknown : CodeCheck::accepted;
}

AccountRecord SqlAccountStore::signIn(const SignIn& signIn) {
    auto connection = pool_->acquire();
    // Creating the account, changing the password, purging sessions and adding the new session
    // happen in one transaction, committed only at the end.
    SqlTransaction transaction(*connection);
    // ON CONFLICT keeps an existing account, so newAccountId is used only for a new phone; the
    // SELECT after it reads whichever row is there.
    connection->run(
        "INSERT INTO accounts (id, phone, password_failures, created_at) VALUES ($1, $2, 0, $3) "
        "ON CONFLICT (phone) DO NOTHING",
        {signIn.newAccountId, signIn.phone, signIn.now});
    AccountRecord account = accountOf(connection->run(kSelectAccount, {signIn.phone}).at(0));
    if (signIn.newPasswordHash) {
        connection->run(
            "UPDATE accounts SET password_hash = $2, password_failures = 0 WHERE id = $1",
            {account.id, *signIn.newPasswordHash});
        // A new password signs every other device out.
        connection->run("DELETE FROM sessions WHERE account_id = $1", {account.id});
        account.passwordHash = signIn.newPasswordHash;
    } else {
        // A code proves the phone: password login opens again.
        connection->run("UPDATE accounts SET password_failures = 0 WHERE id = $1", {account.id});
    }
    // Both branches reset the stored failure count, so the returned record matches the row.
    account.passwordFailures = 0;
    // created_at and last_used_at both take now, as $4 is used twice.
    connection->run(
        "INSERT INTO sessions (token_hash, account_id, device_id, created_at, last_used_at, "
        "expires_at) VALUES ($1, $2, $3, $4, $4, $5)",
        {signIn.session.tokenHash, account.id, signIn.session.deviceId, signIn.now,
         valueOf(signIn.session.expiresAt)});
    transaction.commit();
    return account;
}

std::optional<AccountRecord> SqlAccountStore::findAccount(const std::string& phone) {
    auto connection = pool_->acquire();
    const SqlRows rows = connection->run(kSelectAccount, {phone});
    if (rows.empty()) return std::nullopt;
    return accountOf(rows.front());
}

int SqlAccountStore::addPasswordFailure(const std::string& accountId) {
    auto connection = pool_->acquire();
    const SqlRows rows = connection->run(
        "UPDATE accounts SET password_failures = password_failures + 1 WHERE id = $1 "
        "RETURNING password_failures",
        {accountId});
    // An unknown account id updates no row and reports 0 failures.
    return rows.empty() ? 0 : int(integerOf(rows.front().at(0)));
}

std::optional<SessionRecord> SqlAccountStore::useSession(const std::string& tokenHash,
                                                         int64_t now) {
    auto connection = pool_->acquire();
    const SqlRows rows = connection->run(
        "SELECT account_id, device_id, created_at, last_used_at, expires_at FROM sessions "
        "WHERE token_hash = $1",
        {tokenHash});
    if (rows.empty()) return std::nullopt;
    const SqlRow& row = rows.front();
    // A NULL expires_at never expires; an expired session is deleted when it is met and reads as
    // none.
    if (row.at(4) && integerOf(row.at(4)) <= now) {
        connection->run("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
        return std::nullopt;
    }
    SessionRecord session{row.at(0).value_or(""), row.at(1).value_or(""), integerOf(row.at(2)),
                          integerOf(row.at(3))};
    // With a granularity of 60, a token last written at 1000 and used at 1059 causes no write; at
    // 1060, last_used_at becomes 1060.
    if (now - session.lastUsedAt >= kLastUsedGranularity) {
        connection->run("UPDATE sessions SET last_used_at = $2 WHERE token_hash = $1",
                        {tokenHash, now});
        session.lastUsedAt = now;
    }
    return session;
}

bool SqlAccountStore::revokeSession(const std::string& tokenHash) {
    auto connection = pool_->acquire();
    return !connection
                ->run("DELETE FROM sessions WHERE token_hash = $1 RETURNING account_id",
                      {tokenHash})
                .empty();
}

int SqlAccountStore::sessionCount(const std::string& phone, int64_t now) {
    auto connection = pool_->acquire();
    // Expired sessions not yet deleted are left out by the expires_at test.
    return int(integerOf(
        connection
            ->run(
                "SELECT COUNT(*) FROM sessions JOIN accounts ON accounts.id = sessions.account_id "
                "WHERE accounts.phone = $1 AND (sessions.expires_at IS NULL OR "
                "sessions.expires_at > $2)",
                {phone, now})
            .at(0)
            .at(0)));
}

std::optional<LimitRefusal> SqlAccountStore::takeLimits(const std::vector<LimitRule>& rules,
                                                        int64_t now) {
    auto connection = pool_->acquire();
    // This runs outside the transaction: windows whose start and last hit are both more than a day
    // old are removed.
    connection->run("DELETE FROM limit_windows WHERE last_at < $1 AND window_start < $1",
                    {now - kKeepExpired});
    SqlTransaction transaction(*connection);
    struct Next {
        int64_t windowStart;
        int64_t hits;
    };
    std::vector<Next> next;
    // Every rule is checked before anything is written, so a refusal by any rule records no hit
    // under the earlier ones.
    for (size_t i = 0; i < rules.size(); ++i) {
        const LimitRule& rule = rules[i];
        const SqlRow row = lockedWindow(*connection, rule.name, now);
        const int64_t windowStart = integerOf(row.at(0));
        const int64_t hits = integerOf(row.at(1));
        const int64_t lastAt = integerOf(row.at(2));
        // With minInterval 60, a last hit at 1000 and now at 1030, the rule refuses with
        // retryAfter 30; a window with no hits skips this check.
        if (rule.minInterval > 0 && hits > 0 && now - lastAt < rule.minInterval)
            return LimitRefusal{i, true, rule.minInterval - (now - lastAt)};
        // With a window of 86400 started at 0 and hits at maxHits, a check at 3600 refuses with
        // retryAfter 82800; once now - windowStart reaches the window, a new one starts at now
        // with one hit.
        const bool sameWindow = now - windowStart < rule.window;
        if (sameWindow && hits >= rule.maxHits)
            return LimitRefusal{i, false, rule.window - (now - windowStart)};
        next.push_back(sameWindow ? Next{windowStart, hits + 1} : Next{now, 1});
    }
    for (size_t i = 0; i < rules.size(); ++i) {
        connection->run(
            "UPDATE limit_windows SET window_start = $2, hits = $3, last_at = $4 WHERE name = $1",
            {rules[i].name, next[i].windowStart, next[i].hits, now});
    }
    transaction.commit();
    return std::nullopt;
}

int64_t SqlAccountStore::hits(const std::string& name, int64_t window, int64_t now) {
    auto connection = pool_->acquire();
    const SqlRows rows =
        connection->run("SELECT window_start, hits FROM limit_windows WHERE name = $1", {name});
    // A missing row or a window already over reads as zero hits, and the row is not changed.
    if (rows.empty() || now - integerOf(rows.front().at(0)) >= window) return 0;
    return integerOf(rows.front().at(1));
}

}  // namespace pilo::server
