/*
 * Each ask method logs its dialog's name and parent, then takes the next answer from its own
 * queue. Errors go to separate lists, so shown stays a log of questions only. All answers come
 * from the public deques, which a test fills before the code under test runs.
 */
#pragma once

#include "account/account_dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>

namespace pilo::test {

// Answers the account dialogs from queues filled by the test, in place of the user; an empty
// queue answers as "取消" would. Notes each dialog shown.
class ScriptedAccountDialogs : public AccountDialogs {
  public:
    std::optional<PhoneLoginAnswer> askPhoneLogin(
        QWidget* parent, const std::function<void(LegalPage)>& openLegal) override {
        shown << QStringLiteral("phoneLogin");
        parents.push_back(parent);
        // Keeps the latest legal-page callback, which a test can call afterwards.
        this->openLegal = openLegal;
        return next(phoneLogins);
    }
    std::optional<QString> askLoginSecret(QWidget* parent, bool withCode) override {
        // The entry names the kind of secret asked: code when withCode is set, else password.
        shown << (withCode ? QStringLiteral("code") : QStringLiteral("password"));
        parents.push_back(parent);
        return next(secrets);
    }
    std::optional<QString> askBoundPhone(QWidget* parent, const QString& storedPhone) override {
        // Includes the stored phone, for example boundPhone:123 for a storedPhone of 123.
        shown << QStringLiteral("boundPhone:") + storedPhone;
        parents.push_back(parent);
        return next(boundPhones);
    }
    std::optional<NewPasswordAnswer> askNewPassword(QWidget* parent) override {
        shown << QStringLiteral("newPassword");
        parents.push_back(parent);
        return next(newPasswords);
    }
    bool confirmLogout(QWidget* parent) override {
        shown << QStringLiteral("confirmLogout");
        parents.push_back(parent);
        // An empty queue declines the logout.
        if (logoutConfirmations.empty()) return false;
        const bool confirmed = logoutConfirmations.front();
        logoutConfirmations.pop_front();
        return confirmed;
    }

    void showError(QWidget* parent, const QString& message) override {
        errors << message;
        errorParents.push_back(parent);
    }

    std::deque<std::optional<PhoneLoginAnswer>> phoneLogins;
    std::deque<std::optional<QString>> secrets;
    std::deque<std::optional<QString>> boundPhones;
    std::deque<std::optional<NewPasswordAnswer>> newPasswords;
    std::deque<bool> logoutConfirmations;

    QStringList shown;
    std::vector<QWidget*> parents;
    // The errors shown, apart from the dialogs asked.
    QStringList errors;
    std::vector<QWidget*> errorParents;
    std::function<void(LegalPage)> openLegal;

  private:
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>>& queue) {
        // A queued nullopt and an empty queue give the same answer; queued answers are used front
        // first.
        if (queue.empty()) return std::nullopt;
        std::optional<T> answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

}  // namespace pilo::test
