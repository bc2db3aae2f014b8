/*
 * Supplies the bearer token for translation requests: the account client's token when it has one,
 * else the anonymous token.
 */
#include "account/account_access_token_provider.h"

#include "account/phone_account_client.h"

namespace pilo {

AccountAccessTokenProvider::AccountAccessTokenProvider(std::shared_ptr<PhoneAccountClient> account)
    : account_(std::move(account)) {}

QString AccountAccessTokenProvider::accessToken() {
    return account_->token().value_or(anonymousAccessToken());
}

}  // namespace pilo
