#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pilo::server {

// Times are whole seconds since the Unix epoch, from the account service's clock.

struct AccountRecord {
    std::string id;
    std::string phone;
    std::optional<std::string> passwordHash;  // Argon2id string; none until a password is set
    int passwordFailures = 0;
};

struct NewChallenge {
    std::string id;
    std::string phone;
    std::string deviceId;
    std::string codeHash;
    int64_t createdAt = 0;
    int64_t expiresAt = 0;
};

enum class CodeCheck {
    unknown,  // no such challenge, used already, or another phone's or device's
    expired,
    exhausted,  // no attempts left
    wrong,      // attempts left
    wrongLast,  // that was the last attempt
    accepted,   // the challenge is gone: a code works once
};

struct NewSession {
    std::string tokenHash;
    std::string deviceId;
    std::optional<int64_t> expiresAt;  // none: kept until logout
};

// A login that passed its checks: the phone's account (created when new), optionally a new
// password (which signs every earlier session out), and the new session.
struct SignIn {
    std::string phone;
    std::string newAccountId;  // used only when the phone has no account yet
    std::optional<std::string> newPasswordHash;
    NewSession session;
    int64_t now = 0;
};

struct SessionRecord {
    std::string accountId;
    std::string deviceId;
    int64_t createdAt = 0;
    int64_t lastUsedAt = 0;
};

// A limit on how often something may happen under one name ("send:phone:138..."): at least
// `minInterval` seconds apart and at most `maxHits` in a window of `window` seconds.
struct LimitRule {
    std::string name;
    int64_t minInterval = 0;
    int64_t window = 0;
    int64_t maxHits = 0;
};

struct LimitRefusal {
    size_t rule = 0;       // index of the first rule that refused
    bool tooSoon = false;  // the interval; otherwise the window is full
    int64_t retryAfter = 0;
};

// Where accounts, sessions, SMS challenges and limit windows are kept. Every operation is
// atomic on its own and safe to call from any thread and from several servers sharing one
// database.
class AccountStore {
  public:
    virtual ~AccountStore() = default;

    // Also forgets challenges and limit windows long past.
    virtual void addChallenge(const NewChallenge& challenge) = 0;
    // Compares the code's hash; a wrong one uses an attempt, a right one ends the challenge.
    virtual CodeCheck useCode(const std::string& challengeId, const std::string& phone,
                              const std::string& deviceId, const std::string& codeHash, int64_t now,
                              int maxAttempts) = 0;

    virtual AccountRecord signIn(const SignIn& signIn) = 0;
    virtual std::optional<AccountRecord> findAccount(const std::string& phone) = 0;
    // The account's failures after this one.
    virtual int addPasswordFailure(const std::string& accountId) = 0;

    // The session of a token's hash, noting its use; none when unknown, revoked or expired.
    virtual std::optional<SessionRecord> useSession(const std::string& tokenHash, int64_t now) = 0;
    // False when there was no such session.
    virtual bool revokeSession(const std::string& tokenHash) = 0;
    virtual int sessionCount(const std::string& phone, int64_t now) = 0;

    // Counts one hit under every rule when all have room, none otherwise.
    virtual std::optional<LimitRefusal> takeLimits(const std::vector<LimitRule>& rules,
                                                   int64_t now) = 0;
    // Hits in the name's current window.
    virtual int64_t hits(const std::string& name, int64_t window, int64_t now) = 0;
};

}  // namespace pilo::server
