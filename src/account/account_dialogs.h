#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace pilo {

enum class LegalPage { service, privacy };

// What the user entered in the "手机号注册 / 登录" dialog.
struct PhoneLoginAnswer {
    enum class Choice { smsCode, password };
    Choice choice = Choice::smsCode;
    QString phone;  // as typed
    bool agreed = false;
};

// What the user entered in the "验证手机号并设置密码" dialog, as typed.
struct NewPasswordAnswer {
    QString code;
    QString password;
    QString confirmation;
};

// The modal dialogs of the account flows. Each returns once the user has answered; none (or
// false) when the user cancelled. parent: the window the dialog belongs to.
class AccountDialogs {
  public:
    virtual ~AccountDialogs() = default;
    // The links in it open the legal pages through openLegal, while the dialog stays.
    virtual std::optional<PhoneLoginAnswer> askPhoneLogin(
        QWidget* parent, const std::function<void(LegalPage)>& openLegal) = 0;
    // The SMS code (plain field) when withCode, else the password (masked field).
    virtual std::optional<QString> askLoginSecret(QWidget* parent, bool withCode) = 0;
    // The full number of the bound phone, which the dialog shows as stored.
    virtual std::optional<QString> askBoundPhone(QWidget* parent, const QString& storedPhone) = 0;
    virtual std::optional<NewPasswordAnswer> askNewPassword(QWidget* parent) = 0;
    virtual bool confirmLogout(QWidget* parent) = 0;
    // A failure of what the user just asked for, shown where they are (the dialog they answered
    // has closed by then); returns once it is acknowledged.
    virtual void showError(QWidget* parent, const QString& message) = 0;
};

}  // namespace pilo
