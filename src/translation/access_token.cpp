/*
 * Supplies the bearer token for translation requests: the installed account source's token when it
 * gives one, else a random one made once per process.
 */
#include "translation/access_token.h"

#include <QByteArray>

#include <openssl/rand.h>
#include <cstdlib>
#include <mutex>

namespace pilo {

namespace {
std::mutex sourceMutex;
AccountTokenSource accountSource;
}  // namespace

QString anonymousAccessToken() {
    // Made once through a thread-safe function-local static from 32 random bytes in unpadded
    // base64url; a failure of the random generator aborts.
    static const QString token = [] {
        QByteArray bytes(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), 32) != 1) std::abort();
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }();
    return token;
}

void setAccountTokenSource(AccountTokenSource source) {
    std::lock_guard lock(sourceMutex);
    accountSource = std::move(source);
}

QString currentAccessToken() {
    AccountTokenSource source;
    {
        std::lock_guard lock(sourceMutex);
        // Copied under the lock and called outside it, so the lock is not held while the source
        // runs.
        source = accountSource;
    }
    if (source) {
        // None or an empty token falls back to the anonymous one.
        if (auto token = source(); token && !token->isEmpty()) return *token;
    }
    return anonymousAccessToken();
}

}  // namespace pilo
