/*
 * Runs the phone account flows for the main window: sign-in by password or SMS code, the account
 * panel, a password change by SMS, and sign-out. Each network step goes through inBackground,
 * which runs it on a global queue against the shared PhoneAccountClient. The result comes back to
 * the main thread through Handoff, where the completion updates the panel, the status line and the
 * host. accountChanging_ together with the host's running operation is the busy state that entry
 * points check before starting. The destructor detaches Handoff and waits for the queued work
 * before deleting the panel.
 */
#include "account/account_controller.h"

#include "account/account_answer.h"
#include "account/account_panel.h"
#include "account/account_rules.h"
#include "account/account_texts.h"
#include "account/account_view.h"
#include "account/phone_account_client.h"
#include "platform/dispatch.h"
#include "service/service_endpoints.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <mutex>

namespace pilo {

namespace texts = account_texts;

// Hands results to the main thread for as long as the controller lives; work that outlives it
// finds nobody to hand to.
struct AccountController::Handoff {
    // The mutex makes post and detach exclusive: a worker either posts while a target is set or
    // finds null and drops the result.
    std::mutex mutex;
    QObject* target = nullptr;

    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        // The lock is held while queueing, so detach cannot slip in between the null check and the
        // dispatch.
        if (target != nullptr) dispatch::toMain(target, std::move(fn));
    }
    void detach() {
        std::lock_guard lock(mutex);
        target = nullptr;
    }
};

AccountController::AccountController(std::shared_ptr<PhoneAccountClient> account,
                                     std::shared_ptr<AccountDialogs> dialogs, AccountHost& host,
                                     AccountLook look, Bundle bundle, UrlOpener openUrl,
                                     QObject* parent)
    : QObject(parent),
      account_(std::move(account)),
      dialogs_(std::move(dialogs)),
      host_(host),
      look_(std::move(look)),
      bundle_(std::move(bundle)),
      openUrl_(openUrl ? std::move(openUrl)
                       : UrlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })),
      handoff_(std::make_shared<Handoff>()),
      work_(std::make_shared<dispatch::Group>()) {
    // From here until the destructor detaches it, completions are queued to the main thread with
    // this object as their target.
    handoff_->target = this;
}

AccountController::~AccountController() {
    // Detaching first makes jobs that finish during the wait drop their completions; the wait
    // returns only once every entered job has called leave.
    handoff_->detach();
    work_->wait();
    delete panel_;
}

template <class T>
void AccountController::inBackground(std::function<T(PhoneAccountClient&)> work,
                                     std::function<void(const Result<T>&)> done) {
    // Paired with the leave at the end of the job, which comes after the post, so the destructor's
    // wait covers the posting too.
    work_->enter();
    ++requestsInFlight_;
    // The counter goes up here and down in the completion, just before done runs.
    auto finish = [this, done = std::move(done)](const Result<T>& result) {
        --requestsInFlight_;
        done(result);
    };
    dispatch::global(dispatch::Qos::userInitiated)
        .async([account = account_, work = std::move(work), done = std::move(finish),
                handoff = handoff_, group = work_] {
            std::optional<Result<T>> outcome;
            try {
                // For void work, an empty emplace marks success; only an Error is turned into a
                // failed Result.
                if constexpr (std::is_void_v<T>) {
                    work(*account);
                    outcome.emplace();
                } else {
                    outcome.emplace(work(*account));
                }
            } catch (const Error& error) {
                outcome.emplace(error);
            }
            // The result is copied into the posted lambda because outcome lives on the worker's
            // stack.
            handoff->post([done, result = *outcome] { done(result); });
            group->leave();
        });
}

void AccountController::loadAccount() {
    // The value of user() is discarded and failures are ignored; the completion re-renders from
    // whatever account_->user() returns on the main thread.
    inBackground<void>([](PhoneAccountClient& account) { account.user(); },
                       [this](const Result<void>&) { renderAccount(); });
}

bool AccountController::isBusy() const {
    return accountChanging_ || host_.isOperationRunning();
}

bool AccountController::passesBusyGuard() {
    if (!isBusy()) return true;
    host_.setStatus(texts::kWaitForCurrent, true);
    return false;
}

void AccountController::openMyAccount() {
    if (!passesBusyGuard()) return;
    if (account_->user()) {
        showAccountPanel();
    } else {
        openPhoneLogin();
    }
}

void AccountController::openPhoneLogin() {
    if (!passesBusyGuard()) return;
    const std::optional<PhoneLoginAnswer> answer = dialogs_->askPhoneLogin(
        host_.dialogParent(), [this](LegalPage page) { openLegalPage(page); });
    if (!answer) return;
    // Leading and trailing spaces are dropped before validation, and the trimmed number is what
    // gets sent.
    const QString number = answer->phone.trimmed();
    if (!answer->agreed || !account_rules::isValidPhone(number)) {
        host_.setStatus(texts::kInvalidPhoneOrAgreement, true);
        return;
    }
    // Choosing a password skips the SMS step; the null challenge later selects the password
    // endpoint and the password field.
    if (answer->choice == PhoneLoginAnswer::Choice::password) {
        finishPhoneLogin(number, std::nullopt);
        return;
    }
    // This status stays until the code has been sent, or until a failure replaces it.
    host_.setStatus(texts::kSendingCode, false);
    inBackground<QJsonObject>(
        [number](PhoneAccountClient& account) {
            return account.call(endpoints::kSmsSend, {{QStringLiteral("phone"), number}});
        },
        [this, number](const Result<QJsonObject>& sent) {
            if (!sent.ok()) {
                reportLoginFailure(sent.error().localizedDescription());
                return;
            }
            const std::optional<QString> challenge = challengeOf(sent.value());
            if (!challenge) {
                reportLoginFailure(texts::kBadChallenge);
                return;
            }
            // The code is on its way: "sending" would otherwise stay through the login.
            host_.endStatus(texts::kSendingCode);
            finishPhoneLogin(number, challenge);
        });
}

void AccountController::finishPhoneLogin(const QString& number,
                                         const std::optional<QString>& challenge) {
    const std::optional<QString> secret =
        dialogs_->askLoginSecret(host_.dialogParent(), challenge.has_value());
    if (!secret) return;
    // Taken as typed: a password may begin or end with spaces.
    QJsonObject body{{QStringLiteral("phone"), number}};
    QString path = endpoints::kPasswordLogin;
    // The challenge picks both the endpoint and the fields: an SMS login sends challenge_id and
    // code, a password login sends password.
    if (challenge) {
        path = endpoints::kSmsLogin;
        body.insert(QStringLiteral("challenge_id"), *challenge);
        body.insert(QStringLiteral("code"), *secret);
    } else {
        body.insert(QStringLiteral("password"), *secret);
    }
    inBackground<void>([path, body](PhoneAccountClient& account) { account.login(path, body); },
                       [this](const Result<void>& login) {
                           if (!login.ok()) {
                               reportLoginFailure(login.error().localizedDescription());
                               return;
                           }
                           // showAccountPanel clears the panel message, so the signed-in message
                           // has to be set after it, not before.
                           renderAccount();
                           host_.accountDidChange();
                           // The panel shows whom the user is now signed in as.
                           showAccountPanel();
                           setAccountMessage(texts::kSignedIn, false);
                       });
}

void AccountController::reportLoginFailure(const QString& message) {
    // The login dialogs have closed: the failure comes where the user is, and stays in the
    // status line after.
    host_.setStatus(message, true);
    dialogs_->showError(host_.dialogParent(), message);
}

void AccountController::showAccountPanel() {
    // The panel is created on first show and reused afterwards; panelOnTop_ carries a setting made
    // before it existed.
    if (!panel_) {
        panel_ = new AccountPanel(look_);
        panel_->setStaysOnTop(panelOnTop_);
        connect(panel_->accountPasswordButton, &QPushButton::clicked, this,
                &AccountController::resetAccountPassword);
        connect(panel_->accountLogoutButton, &QPushButton::clicked, this,
                &AccountController::logoutPhoneAccount);
        connect(panel_->serviceLink, &QPushButton::clicked, this,
                &AccountController::openAccountService);
        connect(panel_->privacyLink, &QPushButton::clicked, this,
                &AccountController::openAccountPrivacy);
    }
    renderAccount();
    setAccountMessage(QString());
    // The settings panel is put away, and the account panel is centred on the screen of the dialog
    // parent, or on the primary screen when there is none.
    host_.orderOutSettingsPanel();
    QWidget* window = host_.dialogParent();
    QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        panel_->move(area.center() - QPoint(panel_->width() / 2, panel_->height() / 2));
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void AccountController::renderAccount() {
    // The panel, once created, and the host's account button tooltip both come from one view,
    // which also reflects a change in progress.
    const AccountView view = pilo::renderAccount(account_->user(), accountChanging_);
    if (panel_) panel_->setView(view);
    host_.setAccountButtonToolTip(view.buttonToolTip);
}

void AccountController::setAccountChanging(bool changing) {
    accountChanging_ = changing;
    host_.accountChangingDidChange(changing);
    renderAccount();
    // Clearing the flag also clears the message, so completions call this with false first and set
    // their outcome message after.
    setAccountMessage(changing ? texts::kProcessing : QString(), false);
}

void AccountController::resetAccountPassword() {
    // Returns silently when busy, unlike passesBusyGuard, which also posts a status.
    if (isBusy()) return;
    const std::optional<QJsonObject> user = account_->user();
    const QJsonValue phone = user ? user->value(QStringLiteral("phone")) : QJsonValue();
    // Without a stored phone string there is nothing to check the typed number against, so nothing
    // happens.
    if (!phone.isString()) return;
    const QString stored = phone.toString();

    const std::optional<QString> typed = dialogs_->askBoundPhone(panelDialogParent(), stored);
    if (!typed) return;
    // The typed number must match the bound one; the SMS then goes to the typed text, trimmed.
    if (!account_rules::matchesBoundPhone(*typed, stored)) {
        setAccountMessage(texts::kBoundPhoneMismatch);
        return;
    }
    const QString number = typed->trimmed();
    setAccountChanging(true);
    inBackground<QJsonObject>(
        [number](PhoneAccountClient& account) {
            return account.call(endpoints::kSmsSend, {{QStringLiteral("phone"), number}});
        },
        [this, number](const Result<QJsonObject>& sent) {
            setAccountChanging(false);
            if (!sent.ok()) {
                setAccountMessage(sent.error().localizedDescription());
                return;
            }
            const std::optional<QString> challenge = challengeOf(sent.value());
            if (!challenge) {
                setAccountMessage(texts::kBadChallenge);
                return;
            }
            finishAccountPassword(number, *challenge);
        });
}

void AccountController::finishAccountPassword(const QString& number, const QString& challenge) {
    const std::optional<NewPasswordAnswer> answer = dialogs_->askNewPassword(panelDialogParent());
    if (!answer) return;
    // The code and passwords are checked locally before any request; the code is sent trimmed and
    // the password as typed.
    if (!account_rules::isValidCode(answer->code) ||
        !account_rules::isValidNewPassword(answer->password, answer->confirmation)) {
        setAccountMessage(texts::kBadCodeOrPassword);
        return;
    }
    const QJsonObject body{{QStringLiteral("phone"), number},
                           {QStringLiteral("challenge_id"), challenge},
                           {QStringLiteral("code"), answer->code.trimmed()},
                           {QStringLiteral("new_password"), answer->password}};
    setAccountChanging(true);
    // The change goes through login() with the SMS login endpoint, with new_password added to the
    // body.
    inBackground<void>(
        [body](PhoneAccountClient& account) { account.login(endpoints::kSmsLogin, body); },
        [this](const Result<void>& changed) {
            setAccountChanging(false);
            if (!changed.ok()) {
                setAccountMessage(changed.error().localizedDescription());
                return;
            }
            setAccountMessage(texts::kPasswordUpdated, false);
            host_.accountDidChange();
        });
}

void AccountController::logoutPhoneAccount() {
    // Only the in-progress flag is checked here; the full busy guard, which also asks the host,
    // runs after confirmation in performAccountLogout.
    if (accountChanging_) return;
    if (!dialogs_->confirmLogout(panelDialogParent())) return;
    performAccountLogout();
}

void AccountController::performAccountLogout() {
    if (!passesBusyGuard()) return;
    setAccountChanging(true);
    inBackground<void>([](PhoneAccountClient& account) { account.logout(); },
                       [this](const Result<void>& loggedOut) {
                           setAccountChanging(false);
                           if (!loggedOut.ok()) {
                               setAccountMessage(loggedOut.error().localizedDescription());
                               return;
                           }
                           setAccountMessage(QString());
                           // On success the panel is hidden, so the signed-out notice goes to the
                           // host's status line instead.
                           if (panel_) panel_->hide();
                           renderAccount();
                           host_.accountDidChange();
                           // The panel is gone: the window says so.
                           host_.setStatus(texts::kSignedOut, false);
                       });
}

void AccountController::setAccountMessage(const QString& text, bool error) {
    if (panel_) panel_->setMessage(text, error);
}

QString AccountController::accountMessage() const {
    return panel_ ? panel_->accountMessage->text() : QString();
}

AccountPanel* AccountController::panel() const {
    return panel_;
}

bool AccountController::isPanelVisible() const {
    return panel_ && panel_->isVisible();
}

void AccountController::setPanelStaysOnTop(bool onTop) {
    panelOnTop_ = onTop;
    if (panel_) panel_->setStaysOnTop(onTop);
}

QWidget* AccountController::panelDialogParent() {
    // Dialogs attach to the panel while it is visible so they appear over it; otherwise they
    // attach to the host window.
    if (panel_ && panel_->isVisible()) return panel_;
    return host_.dialogParent();
}

void AccountController::openAccountService() {
    openLegalPage(LegalPage::service);
}

void AccountController::openAccountPrivacy() {
    openLegalPage(LegalPage::privacy);
}

void AccountController::openLegalPage(LegalPage page) {
    // Anything other than service maps to privacy; when the bundle has no such page, nothing is
    // opened.
    const QString name =
        page == LegalPage::service ? QStringLiteral("service") : QStringLiteral("privacy");
    if (const auto path =
            bundle_.resourcePath(name, QStringLiteral("html"), QStringLiteral("legal"))) {
        openUrl_(QUrl::fromLocalFile(*path));
    }
}

}  // namespace pilo
