// The account service's costs: one Argon2id hash with the server's parameters (what a password
// sign-in spends), and the token check every translation makes, against an SQLite store
// holding 100,000 sessions.
#include "server/account_book.h"
#include "server/accounts/log_sms_sender.h"
#include "server/accounts/secrets.h"
#include "server/accounts/store_factory.h"
#include "server/store/sql_transaction.h"
#include "server/store/sqlite_connection.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace pilo::server;

// Number of session rows the token check is measured against; it also labels that benchmark's
// result.
constexpr int kSessions = 100'000;

void BM_Argon2idHash(benchmark::State& state) {
    // Sets up the secrets before the first hash. Every iteration then hashes the same password
    // with the server's operation and memory limits.
    initializeSecrets();
    for (auto _ : state) benchmark::DoNotOptimize(hashPassword("correct horse battery"));
    // The memory limit is in bytes, so two divisions by 1024 give MiB. For example, 64 Mi bytes
    // shows as "m=64MiB". "p=1" is literal label text and is not read from the code.
    state.SetLabel("t=" + std::to_string(kPasswordOpsLimit) +
                   " m=" + std::to_string(kPasswordMemLimit / 1024 / 1024) + "MiB p=1");
}
// Runs for at least 2 s of hashing, because each hash is slow. Results are reported in
// milliseconds.
BENCHMARK(BM_Argon2idHash)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A store with kSessions sessions of one account, and their tokens.
struct FilledStore {
    QTemporaryDir folder;
    // Built from `folder`, which is declared first and so already exists. Moving `url` above
    // `folder` would build the path from an uncreated directory.
    std::string url = "sqlite:" + folder.filePath("accounts.sqlite3").toStdString();
    std::unique_ptr<AccountBook> book;
    std::vector<std::string> tokens;

    FilledStore() {
        initializeSecrets();
        book = std::make_unique<AccountBook>(AccountBookParts{
            openAccountStore(url, 0), std::make_shared<LogSmsSender>(false), AccountLimits{}});
        // Drops the 7-character "sqlite:" prefix to get the file path. A second, direct connection
        // to the same file writes the fixture rows.
        SqliteConnection connection(url.substr(7));
        // One transaction around all 100,001 inserts, committed at the end; per-row commits would
        // make setup far slower.
        SqlTransaction transaction(connection);
        const int64_t now = book->now();
        // The account row is inserted first so the sessions can refer to 'u1'.
        connection.run(
            "INSERT INTO accounts (id, phone, password_failures, created_at) "
            "VALUES ('u1', '13812345678', 0, $1)",
            {now});
        for (int i = 0; i < kSessions; ++i) {
            // The plaintext token is kept for the requests. The row stores only its SHA-256 hex.
            // Every session has the same device id and no expiry.
            tokens.push_back(newToken());
            connection.run(
                "INSERT INTO sessions (token_hash, account_id, device_id, created_at, "
                "last_used_at, expires_at) VALUES ($1, 'u1', $2, $3, $3, NULL)",
                {sha256Hex(tokens.back()), std::string(64, 'a'), now});
        }
        transaction.commit();
    }
};

void BM_TokenCheckPerTranslation(benchmark::State& state) {
    // Static, so the 100,000-row store is built once, on the first call. It is built outside the
    // timed loop, so setup never counts.
    static FilledStore store;
    std::vector<double> micros;
    size_t next = 0;
    for (auto _ : state) {
        // Cycles through the tokens: 200,000 iterations over 100,000 tokens use each token twice.
        const std::string header = "Bearer " + store.tokens[next++ % store.tokens.size()];
        // Each call is also timed by hand so the distribution can be reported, not just the mean.
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(store.book->sessionAccount(header));
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // Index size·99/100. For 200,000 samples that is index 198,000, with 2,000 slower samples
    // above it.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.SetLabel(std::to_string(kSessions) + " sessions");
}
// A fixed iteration count, so the percentiles always come from 200,000 samples.
BENCHMARK(BM_TokenCheckPerTranslation)->Iterations(200'000);

}  // namespace

BENCHMARK_MAIN();
