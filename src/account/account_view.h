#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace pilo {

// What the account panel and the window's account button show.
struct AccountView {
    bool signedIn = false;
    QString phone;  // the display form
    QString subtitle;
    QString badge;
    bool passwordEnabled = false;
    bool logoutEnabled = false;
    QString buttonToolTip;
};

// user: the signed-in user, none when signed out. The buttons stay disabled while the account
// is changing.
AccountView renderAccount(const std::optional<QJsonObject>& user, bool accountChanging);

// The user's "phone" string; empty when there is none.
QString storedPhone(const std::optional<QJsonObject>& user);

}  // namespace pilo
