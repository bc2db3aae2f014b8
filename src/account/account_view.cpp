/*
 * Turns the optional signed-in user and the account-changing flag into the strings and enabled
 * states that the panel and the account button show. The phone is always the masked display form,
 * including in the tooltip.
 */
#include "account/account_view.h"

#include "account/account_rules.h"
#include "account/account_texts.h"

namespace pilo {

QString storedPhone(const std::optional<QJsonObject>& user) {
    if (!user) return {};
    return user->value(QStringLiteral("phone")).toString();
}

AccountView renderAccount(const std::optional<QJsonObject>& user, bool accountChanging) {
    AccountView view;
    view.signedIn = user.has_value();
    view.phone = account_rules::displayPhone(storedPhone(user));
    view.subtitle =
        view.signedIn ? account_texts::kSignedInSubtitle : account_texts::kSignedOutSubtitle;
    view.badge = view.signedIn ? account_texts::kSignedInBadge : account_texts::kSignedOutBadge;
    // While the account is changing, both buttons stay disabled even for a signed-in user, so a
    // second change cannot start.
    view.passwordEnabled = view.signedIn && !accountChanging;
    view.logoutEnabled = view.passwordEnabled;
    view.buttonToolTip = view.signedIn ? account_texts::kButtonToolTipPrefix + view.phone
                                       : account_texts::kButtonToolTipSignedOut;
    return view;
}

}  // namespace pilo
