#pragma once

#include "account/account_dialogs.h"
#include "account/account_look.h"
#include "platform/bundle.h"
#include "platform/error.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pilo {

class AccountPanel;
class PhoneAccountClient;
namespace dispatch {
class Group;
}

// What the account flows need from the application around them.
class AccountHost {
  public:
    virtual ~AccountHost() = default;
    // The translation window's status line.
    virtual void setStatus(const QString& text, bool error) = 0;
    // The status line stops showing text, if it still does, and shows its usual hint again.
    virtual void endStatus(const QString& text) = 0;
    // A translation runs, or something blocks translating (a screenshot, an update being
    // installed, the account itself changing).
    virtual bool isOperationRunning() const = 0;
    // The account started or stopped changing: translating is blocked meanwhile.
    virtual void accountChangingDidChange(bool changing) = 0;
    // After every login, logout and password change: the translation client drops the
    // previous account's token and cached translations.
    virtual void accountDidChange() = 0;
    virtual void setAccountButtonToolTip(const QString& text) = 0;
    // The window the login dialogs belong to.
    virtual QWidget* dialogParent() = 0;
    virtual void orderOutSettingsPanel() = 0;
};

// The account flows: signing in by SMS code or password, the "我的账号" panel, changing the
// password and logging out. Network work runs off the main thread; everything the user sees
// changes on the main thread.
class AccountController : public QObject {
    Q_OBJECT
  public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // bundle: where the legal pages are; openUrl: the desktop's default handler unless given.
    AccountController(std::shared_ptr<PhoneAccountClient> account,
                      std::shared_ptr<AccountDialogs> dialogs, AccountHost& host, AccountLook look,
                      Bundle bundle, UrlOpener openUrl = {}, QObject* parent = nullptr);
    // Waits for account work in flight (stop the client first to keep that short).
    ~AccountController() override;

    // Reads the stored session off the main thread, then shows it.
    void loadAccount();

    void openMyAccount();
    void openPhoneLogin();
    void finishPhoneLogin(const QString& number, const std::optional<QString>& challenge);
    // A failed login or code request: in the status line and where the user is.
    void reportLoginFailure(const QString& message);
    void showAccountPanel();
    void renderAccount();
    void resetAccountPassword();
    void finishAccountPassword(const QString& number, const QString& challenge);
    void logoutPhoneAccount();
    void performAccountLogout();
    void setAccountChanging(bool changing);
    void openAccountService();
    void openAccountPrivacy();
    // The panel takes the translation window's level.
    void setPanelStaysOnTop(bool onTop);

    bool accountChanging() const { return accountChanging_; }
    // Account requests started whose answers have not been handled yet.
    bool hasRequestsInFlight() const { return requestsInFlight_ > 0; }
    bool isPanelVisible() const;
    AccountPanel* panel() const;
    QString accountMessage() const;

  private:
    // Runs work with the client on a user-initiated queue, then done on the main thread
    // (unless this controller is gone by then).
    template <class T>
    void inBackground(std::function<T(PhoneAccountClient&)> work,
                      std::function<void(const Result<T>&)> done);
    // When something else runs: the error status, and false.
    bool passesBusyGuard();
    bool isBusy() const;
    void setAccountMessage(const QString& text, bool error = true);
    void openLegalPage(LegalPage page);
    QWidget* panelDialogParent();

    struct Handoff;
    std::shared_ptr<PhoneAccountClient> account_;
    std::shared_ptr<AccountDialogs> dialogs_;
    AccountHost& host_;
    AccountLook look_;
    Bundle bundle_;
    UrlOpener openUrl_;
    std::shared_ptr<Handoff> handoff_;
    std::shared_ptr<dispatch::Group> work_;
    QPointer<AccountPanel> panel_;
    bool panelOnTop_ = false;
    bool accountChanging_ = false;
    int requestsInFlight_ = 0;
};

}  // namespace pilo
