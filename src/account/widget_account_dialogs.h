#pragma once

#include "account/account_dialogs.h"
#include "account/account_look.h"

namespace pilo {

// The account dialogs as modal alerts. Their fields have object names ("phone", "agreement",
// "secret", "boundPhone", "code", "newPassword", "confirmation") so tests can fill them in.
class WidgetAccountDialogs : public AccountDialogs {
  public:
    explicit WidgetAccountDialogs(AccountLook look) : look_(std::move(look)) {}

    std::optional<PhoneLoginAnswer> askPhoneLogin(
        QWidget* parent, const std::function<void(LegalPage)>& openLegal) override;
    std::optional<QString> askLoginSecret(QWidget* parent, bool withCode) override;
    std::optional<QString> askBoundPhone(QWidget* parent, const QString& storedPhone) override;
    std::optional<NewPasswordAnswer> askNewPassword(QWidget* parent) override;
    bool confirmLogout(QWidget* parent) override;
    void showError(QWidget* parent, const QString& message) override;

  private:
    AccountLook look_;
};

}  // namespace pilo
