#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pilo {

// The bearer token of translation requests: the signed-in account's when there is one, else an
// anonymous token made once per process (43 characters of A–Z a–z 0–9 _ -). Nothing is stored.
QString currentAccessToken();

// The account client installs the source of the signed-in account's token (none: signed out).
using AccountTokenSource = std::function<std::optional<QString>()>;
void setAccountTokenSource(AccountTokenSource source);

QString anonymousAccessToken();

}  // namespace pilo
