// What the account service answers and what the keyring hands back as the stored session. The
// first byte picks the status; the rest is the body, also read as the keyring's data. Every answer
// is the answer or an error, and whatever is read shows as an account without trouble.
#include "account/account_answer.h"
#include "account/account_view.h"
#include "platform/error.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr int kStatuses[] = {200, 400, 401, 429, 500, 502, 0, 999};
    const int status = kStatuses[data[0] & 7];
    const QByteArray body(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));

    try {
        const QJsonObject answer = pilo::accountAnswer(status, body);
        if (status != 200) __builtin_trap();
        if (pilo::isValidLoginAnswer(answer)) {
            if (!pilo::isSessionToken(answer.value(QStringLiteral("token")).toString()))
                __builtin_trap();
            pilo::renderAccount(answer.value(QStringLiteral("user")).toObject(), false);
        }
        pilo::challengeOf(answer);
    } catch (const pilo::Error&) {
        // The service's own "message" is shown as it comes, even when it is empty.
    }

    if (const auto session = pilo::storedSession(body)) {
        const std::optional<QJsonObject> user = pilo::sessionUser(*session);
        if (const auto token = pilo::sessionToken(*session)) {
            if (token->size() != 43) __builtin_trap();
        }
        const pilo::AccountView view = pilo::renderAccount(user, (data[0] & 8) != 0);
        if (view.signedIn != user.has_value()) __builtin_trap();
    }
    return 0;
}
