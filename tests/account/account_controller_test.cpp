// The account flows with a scripted client and scripted answers to the dialogs: input rules,
// the masked phone, busy guards, the order of the client's requests, and every message.
#include "account/account_controller.h"
#include "account/account_panel.h"
#include "account/account_texts.h"
#include "common/event_loop.h"
#include "common/test_bundle.h"
#include "fakes/fake_phone_account.h"
#include "fakes/scripted_account_dialogs.h"
#include "platform/gateway_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace pilo {
namespace {

namespace texts = account_texts;
using Choice = PhoneLoginAnswer::Choice;
using Request = test::FakePhoneAccount::Request;

// kFullPhone is the number as typed and as sent in requests. kSignedIn is a user whose phone is
// already masked, set on the fake for the panel tests.
const QString kFullPhone = QStringLiteral("13812345678");
const QJsonObject kSignedIn{{"phone", "138****5678"}, {"id", "u1"}};

// The status the host starts with, and the one endStatus puts back.
const QString kHint = QStringLiteral("输入中文，表达简单一点。");

// Records every call the controller makes on its host, so tests can read the status, tooltip and
// counters. isOperationRunning is true while a translation is flagged or while the controller has
// reported an account change in progress.
class FakeAccountHost : public AccountHost {
  public:
    void setStatus(const QString& text, bool error) override {
        status = text;
        statusIsError = error;
    }
    // Restores the hint only if the status still shows this text, so a later message is not wiped
    // when an earlier operation ends.
    void endStatus(const QString& text) override {
        if (status == text) setStatus(kHint, false);
    }
    bool isOperationRunning() const override { return translating || blocked; }
    // Each report is appended in order, so a test sees every start and end as a true, false pair.
    void accountChangingDidChange(bool changing) override {
        blocked = changing;
        changes.push_back(changing);
    }
    void accountDidChange() override { ++accountChanges; }
    void setAccountButtonToolTip(const QString& text) override { toolTip = text; }
    // Dialogs get this widget as their parent, which tests compare against &host.window.
    QWidget* dialogParent() override { return &window; }
    void orderOutSettingsPanel() override { ++settingsOrderedOut; }

    QWidget window;
    QString status = kHint;
    bool statusIsError = false;
    bool translating = false;
    bool blocked = false;
    std::vector<bool> changes;
    int accountChanges = 0;
    QString toolTip;
    int settingsOrderedOut = 0;
};

// Builds a real controller over the fake account, the scripted dialogs and the fake host. URLs the
// controller opens are collected in opened rather than opened for real.
class AccountControllerTest : public ::testing::Test {
  protected:
    // Creates empty service.html and privacy.html files under Contents/Resources/legal in the test
    // bundle, so the legal links have files to open. The look's green and red are the colours that
    // the message checks compare with.
    AccountControllerTest() {
        QDir().mkpath(bundle.path() + "/Contents/Resources/legal");
        for (const char* page : {"service", "privacy"}) {
            QFile file(bundle.path() + "/Contents/Resources/legal/" + page + ".html");
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        AccountLook look;
        look.green = green;
        look.systemRed = red;
        controller =
            std::make_unique<AccountController>(account, dialogs, host, look, Bundle(bundle.path()),
                                                [this](const QUrl& url) { opened.push_back(url); });
    }
    // Held requests are released before the controller is destroyed, so none is left pending.
    ~AccountControllerTest() override {
        account->release();
        controller.reset();
    }

    // Lets the requests started and the handling of their answers run to the end.
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] { return !controller->hasRequestsInFlight(); }));
    }
    // Puts a user on the fake and has the controller render it, with no login dialog involved.
    void signIn() {
        account->setUser(kSignedIn);
        controller->renderAccount();
    }
    // Signs in, opens the panel and expects it to be visible, then returns the controller's panel.
    AccountPanel& openPanel() {
        signIn();
        controller->openMyAccount();
        EXPECT_TRUE(controller->isPanelVisible());
        return *controller->panel();
    }

    const QColor green = QColor(48, 102, 82);
    const QColor red = QColor(255, 59, 48);
    test::TestBundle bundle{QStringLiteral("https://127.0.0.1:1/")};
    std::shared_ptr<test::FakePhoneAccount> account = std::make_shared<test::FakePhoneAccount>();
    std::shared_ptr<test::ScriptedAccountDialogs> dialogs =
        std::make_shared<test::ScriptedAccountDialogs>();
    FakeAccountHost host;
    std::vector<QUrl> opened;
    std::unique_ptr<AccountController> controller;
};

// Five refused entries: a second digit of 2, 10 digits, 12 digits, an unticked agreement and an
// empty number. Each is tried with both choices, so 5 × 2 = 10 login dialogs are shown and no
// request is made.
TEST_F(AccountControllerTest, TheLoginDialogRefusesBadNumbersAndAMissingAgreement) {
    const struct {
        QString phone;
        bool agreed;
    } refused[] = {
        {"12812345678", true},  // second digit 2
        {"1381234567", true},   // 10 digits
        {"138123456789", true},
        {kFullPhone, false},  // agreement not ticked
        {"", true},
    };
    for (const auto& c : refused) {
        for (const Choice choice : {Choice::smsCode, Choice::password}) {
            // Cleared so that each check sees the message written by this attempt, not the
            // previous one.
            host.status.clear();
            dialogs->phoneLogins.push_back(PhoneLoginAnswer{choice, c.phone, c.agreed});
            controller->openMyAccount();
            EXPECT_EQ(host.status, texts::kInvalidPhoneOrAgreement) << c.phone.toStdString();
            EXPECT_TRUE(host.statusIsError);
        }
    }
    EXPECT_FALSE(controller->hasRequestsInFlight());
    EXPECT_TRUE(account->requests().empty());
    EXPECT_EQ(dialogs->shown, QStringList(10, "phoneLogin"));
}

// The phone is stripped of its space and newline down to kFullPhone, but the code " 123456" is
// sent as typed. The challenge_id "challenge-1" from the send's answer is passed on to the login.
TEST_F(AccountControllerTest, SmsLoginSendsTheCodeThenLogsInWithItAsTyped) {
    dialogs->phoneLogins.push_back(PhoneLoginAnswer{Choice::smsCode, " 13812345678\n", true});
    dialogs->secrets.push_back(" 123456");
    // Holding keeps the send pending, so the sending status can be checked before any answer
    // arrives.
    account->hold();
    controller->openMyAccount();
    EXPECT_EQ(host.status, texts::kSendingCode);
    EXPECT_FALSE(host.statusIsError);
    EXPECT_TRUE(host.changes.empty()) << "the SMS request of a login does not block translating";

    account->release();
    settle();
    EXPECT_EQ(dialogs->shown, (QStringList{"phoneLogin", "code"}));
    EXPECT_EQ(account->requests(),
              (std::vector<Request>{
                  {"call", "auth/sms/send", {{"phone", kFullPhone}}},
                  {"login",
                   "auth/sms/login",
                   {{"phone", kFullPhone}, {"challenge_id", "challenge-1"}, {"code", " 123456"}}},
              }));
    EXPECT_EQ(host.toolTip, "我的账号 · 138****5678");
    EXPECT_EQ(host.accountChanges, 1);
    EXPECT_EQ(dialogs->parents.front(), &host.window);
    EXPECT_EQ(host.status, kHint) << "no longer sending once the code is sent";
}

// The password keeps its leading, inner and trailing spaces. A single login request follows the
// password dialog, with no SMS send.
TEST_F(AccountControllerTest, PasswordLoginSendsThePasswordWithItsSpaces) {
    dialogs->phoneLogins.push_back(PhoneLoginAnswer{Choice::password, kFullPhone, true});
    dialogs->secrets.push_back("  pass word ");
    controller->openMyAccount();
    settle();
    EXPECT_EQ(dialogs->shown, (QStringList{"phoneLogin", "password"}));
    EXPECT_EQ(account->requests(),
              (std::vector<Request>{{"login",
                                     "auth/password/login",
                                     {{"phone", kFullPhone}, {"password", "  pass word "}}}}));
    EXPECT_EQ(host.accountChanges, 1);
}

// Each openMyAccount takes the next scripted login answer. The first two attempts fail before a
// secret is asked, so only the third shows the password dialog, and the secrets list needs one
// entry.
TEST_F(AccountControllerTest, LoginFailuresShowInTheStatusLine) {
    const Error refused(texts::kHttpErrorDomain, 401, QStringLiteral("手机号或密码错误。"));
    // The SMS request fails; the answer has no challenge; the login itself fails.
    dialogs->phoneLogins = {PhoneLoginAnswer{Choice::smsCode, kFullPhone, true},
                            PhoneLoginAnswer{Choice::smsCode, kFullPhone, true},
                            PhoneLoginAnswer{Choice::password, kFullPhone, true}};
    dialogs->secrets = {QStringLiteral("wrong password")};

    account->failNext("call", GatewayError(texts::kTimeout));
    controller->openMyAccount();
    settle();
    EXPECT_EQ(host.status, texts::kTimeout);
    EXPECT_TRUE(host.statusIsError);

    // challenge_id comes back as the number 42 rather than a string, and is refused as a bad
    // challenge.
    account->answerNext("auth/sms/send", {{"challenge_id", 42}});
    controller->openMyAccount();
    settle();
    EXPECT_EQ(host.status, texts::kBadChallenge);
    EXPECT_TRUE(host.statusIsError);

    account->failNext("login", refused);
    controller->openMyAccount();
    settle();
    EXPECT_EQ(host.status, "手机号或密码错误。");
    EXPECT_TRUE(host.statusIsError);
    EXPECT_EQ(dialogs->shown, (QStringList{"phoneLogin", "phoneLogin", "phoneLogin", "password"}));
    EXPECT_EQ(host.accountChanges, 0);
    EXPECT_FALSE(account->user());
}

// The dialog the user answered has closed when the service answers: a failure comes in an alert
// over the window (and stays in the status line), a sign-in opens the panel saying so, and a
// sign-out, which closes the panel, is told in the window.
TEST_F(AccountControllerTest, LoginOutcomesAreShownWhereTheUserIs) {
    const Error refused(texts::kHttpErrorDomain, 401, QStringLiteral("手机号或密码错误。"));
    const struct {
        const char* name;
        std::function<void()> arrange;
        Choice choice;
        QString error;
    } failures[] = {
        {"code request", [&] { account->failNext("call", GatewayError(texts::kTimeout)); },
         Choice::smsCode, texts::kTimeout},
        {"no challenge",
         [&] {
             account->answerNext("auth/sms/send", {{"challenge_id", 42}});
         },
         Choice::smsCode, texts::kBadChallenge},
        {"login", [&] { account->failNext("login", refused); }, Choice::password,
         QStringLiteral("手机号或密码错误。")},
    };
    // Each case clears the recorded alerts, then expects exactly one alert carrying the error,
    // parented to the host window. The same text must be in the status line, and the panel must
    // stay closed.
    for (const auto& c : failures) {
        dialogs->errors.clear();
        dialogs->errorParents.clear();
        c.arrange();
        dialogs->phoneLogins.push_back(PhoneLoginAnswer{c.choice, kFullPhone, true});
        dialogs->secrets.push_back(QStringLiteral("secret12"));
        controller->openMyAccount();
        settle();
        EXPECT_EQ(dialogs->errors, QStringList{c.error}) << c.name;
        EXPECT_EQ(dialogs->errorParents, std::vector<QWidget*>{&host.window}) << c.name;
        EXPECT_EQ(host.status, c.error) << c.name;
        EXPECT_FALSE(controller->isPanelVisible()) << c.name;
    }
    // The two failures that stop before the code dialog leave their secrets unused. Clearing them
    // lets the sign-in below take its own.
    dialogs->secrets.clear();

    dialogs->errors.clear();
    // A successful password sign-in opens the panel with a green success message instead of an
    // alert.
    dialogs->phoneLogins.push_back(PhoneLoginAnswer{Choice::password, kFullPhone, true});
    dialogs->secrets.push_back(QStringLiteral("secret12"));
    controller->openMyAccount();
    settle();
    EXPECT_TRUE(dialogs->errors.isEmpty());
    ASSERT_TRUE(controller->isPanelVisible()) << "a sign-in shows the account";
    EXPECT_EQ(controller->panel()->accountMessage->text(), "登录成功。");
    EXPECT_EQ(controller->panel()->accountMessage->palette().color(QPalette::WindowText), green);
    EXPECT_EQ(controller->panel()->accountBadge->text(), "已登录");

    // Logging out closes the panel, so the result goes to the window's status line, and not as an
    // error.
    dialogs->logoutConfirmations.push_back(true);
    controller->panel()->accountLogoutButton->click();
    settle();
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(host.status, "已退出登录。");
    EXPECT_FALSE(host.statusIsError);
}

// A scripted dialog with no answer queued counts as cancelled. The first call's login dialog has
// no answer; the second gets a login answer but no secret. No request goes out, and the status
// keeps the hint.
TEST_F(AccountControllerTest, CancellingADialogLeavesEverythingAsItWas) {
    controller->openMyAccount();  // the login dialog cancelled
    dialogs->phoneLogins.push_back(PhoneLoginAnswer{Choice::password, kFullPhone, true});
    controller->openMyAccount();  // the password dialog cancelled
    EXPECT_FALSE(controller->hasRequestsInFlight());
    EXPECT_EQ(dialogs->shown, (QStringList{"phoneLogin", "phoneLogin", "password"}));
    EXPECT_TRUE(account->requests().empty());
    EXPECT_EQ(host.status, "输入中文，表达简单一点。");
    EXPECT_FALSE(host.statusIsError);
}

// A translation flagged as running refuses the account before any dialog is shown.
TEST_F(AccountControllerTest, AnotherOperationRunningKeepsTheAccountClosed) {
    host.translating = true;
    controller->openMyAccount();
    EXPECT_EQ(host.status, texts::kWaitForCurrent);
    EXPECT_TRUE(host.statusIsError);
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // Signed in, the panel does not open either, and a logout confirmed meanwhile sends nothing.
    host.translating = false;
    AccountPanel& panel = openPanel();
    host.translating = true;
    host.status.clear();
    // The logout confirmation is still asked, but the confirmed logout is refused with the wait
    // message. That is why the shown list ends up as confirmLogout alone.
    dialogs->logoutConfirmations.push_back(true);
    panel.accountLogoutButton->click();
    EXPECT_EQ(host.status, texts::kWaitForCurrent);
    EXPECT_TRUE(host.statusIsError);
    // The password change is silently refused.
    host.status.clear();
    // The password button writes no status and shows no bound-phone dialog.
    panel.accountPasswordButton->click();
    EXPECT_EQ(host.status, "");
    EXPECT_FALSE(controller->hasRequestsInFlight());
    EXPECT_TRUE(account->requests().empty());
    EXPECT_EQ(dialogs->shown, (QStringList{"confirmLogout"}));
    EXPECT_TRUE(account->user());
}

// The fake user carries the full number, and the panel masks it: 13812345678 keeps 138 and 5678
// and hides the four digits between. Opening the panel also orders the settings panel out exactly
// once.
TEST_F(AccountControllerTest, ThePanelShowsTheSignedInAccountWithTheMiddleDigitsHidden) {
    account->setUser(QJsonObject{{"phone", kFullPhone}});
    controller->openMyAccount();
    ASSERT_TRUE(controller->isPanelVisible());
    AccountPanel& panel = *controller->panel();
    EXPECT_EQ(panel.windowTitle(), "我的账号");
    // As tall as its rows (AccountPanelLayout.ThePanelFitsItsContent).
    EXPECT_EQ(panel.width(), 450);
    EXPECT_EQ(panel.accountPhone->text(), "138****5678");
    EXPECT_EQ(panel.accountSubtitle->text(), "已通过手机号登录");
    EXPECT_EQ(panel.accountBadge->text(), "已登录");
    EXPECT_TRUE(panel.accountPasswordButton->isEnabled());
    EXPECT_TRUE(panel.accountLogoutButton->isEnabled());
    EXPECT_EQ(panel.accountMessage->text(), "");
    // Plain text format stops the labels from treating the phone or a message as rich text.
    EXPECT_EQ(panel.accountPhone->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.accountMessage->textFormat(), Qt::PlainText);
    EXPECT_EQ(host.toolTip, "我的账号 · 138****5678");
    EXPECT_EQ(host.settingsOrderedOut, 1);
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // Fonts are given in pixels, as everywhere in the app.
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        EXPECT_GT(widget->font().pixelSize(), 0) << widget->metaObject()->className();
    }
}

// The bound phone is trimmed to 13899995678. It is accepted even though its middle four digits are
// not the account's, since the masked number shows only 138 and 5678. The code is trimmed to
// 654321, while the new password keeps its leading spaces.
TEST_F(AccountControllerTest, PasswordChangeInTheWrittenOrder) {
    AccountPanel& panel = openPanel();
    dialogs->boundPhones.push_back(" 13899995678 ");
    dialogs->newPasswords.push_back(NewPasswordAnswer{" 654321 ", "  new pass", "  new pass"});
    account->hold();
    panel.accountPasswordButton->click();

    // The SMS request is in flight: the account is changing.
    ASSERT_TRUE(test::waitUntil([&] { return account->waiting() == 1; }));
    EXPECT_EQ(dialogs->shown, (QStringList{"boundPhone:138****5678"}));
    EXPECT_TRUE(controller->accountChanging());
    EXPECT_EQ(host.changes, std::vector<bool>{true});
    EXPECT_EQ(panel.accountMessage->text(), texts::kProcessing);
    EXPECT_EQ(panel.accountMessage->palette().color(QPalette::WindowText), green);
    EXPECT_FALSE(panel.accountPasswordButton->isEnabled());
    EXPECT_FALSE(panel.accountLogoutButton->isEnabled());
    // Meanwhile the window's account actions wait.
    controller->openMyAccount();
    EXPECT_EQ(host.status, texts::kWaitForCurrent);
    panel.accountLogoutButton->click();

    account->release();
    settle();
    EXPECT_EQ(dialogs->shown, (QStringList{"boundPhone:138****5678", "newPassword"}));
    EXPECT_EQ(account->requests(), (std::vector<Request>{
                                       {"call", "auth/sms/send", {{"phone", "13899995678"}}},
                                       {"login",
                                        "auth/sms/login",
                                        {{"phone", "13899995678"},
                                         {"challenge_id", "challenge-1"},
                                         {"code", "654321"},
                                         {"new_password", "  new pass"}}},
                                   }));
    // Changing is reported as started and ended twice, rather than held across the whole flow.
    EXPECT_EQ(host.changes, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(controller->accountChanging());
    EXPECT_EQ(panel.accountMessage->text(), texts::kPasswordUpdated);
    EXPECT_EQ(panel.accountMessage->palette().color(QPalette::WindowText), green)
        << "a success is not shown as an error";
    EXPECT_TRUE(panel.accountPasswordButton->isEnabled());
    EXPECT_EQ(host.accountChanges, 1);
    // The password change's dialogs are parented to the panel, unlike the login's dialogs, which
    // use the host window.
    EXPECT_EQ(dialogs->parents.front(), &panel);
}

// 13912345678 differs at the start, 13812345679 in its last digit, and 12812345678 is not a valid
// number. Each is refused before any request is made.
TEST_F(AccountControllerTest, PasswordChangeRefusesAnotherPhoneAndBadCodesOrPasswords) {
    AccountPanel& panel = openPanel();
    for (const QString& other : {QStringLiteral("13912345678"), QStringLiteral("13812345679"),
                                 QStringLiteral("12812345678")}) {
        dialogs->boundPhones.push_back(other);
        panel.accountPasswordButton->click();
        EXPECT_EQ(panel.accountMessage->text(), texts::kBoundPhoneMismatch) << other.toStdString();
    }
    EXPECT_TRUE(account->requests().empty());

    const QString eight = QStringLiteral("12345678");
    // Each row breaks one rule against an 8-character password: a 5-digit code, a code with a
    // letter, a 7-character password, a 65-character password, and a confirmation that differs.
    const NewPasswordAnswer refused[] = {
        {"12345", eight, eight},          {"12345a", eight, eight},
        {"123456", "1234567", "1234567"}, {"123456", QString(65, u'p'), QString(65, u'p')},
        {"123456", eight, "12345679"},
    };
    for (const NewPasswordAnswer& answer : refused) {
        dialogs->boundPhones.push_back(kFullPhone);
        dialogs->newPasswords.push_back(answer);
        panel.accountPasswordButton->click();
        settle();
        EXPECT_EQ(panel.accountMessage->text(), texts::kBadCodeOrPassword)
            << answer.code.toStdString() << " " << answer.password.toStdString();
    }
    // Only SMS sends ("call") may appear in the record, so no row got as far as a login with the
    // new password.
    for (const Request& request : account->requests()) {
        EXPECT_EQ(request.operation, "call") << "no password was sent";
    }
    EXPECT_EQ(host.accountChanges, 0);
}

TEST_F(AccountControllerTest, PasswordChangeFailuresShowInThePanel) {
    AccountPanel& panel = openPanel();
    dialogs->boundPhones = {kFullPhone, kFullPhone, kFullPhone};

    // An empty send answer has no challenge_id, so the flow stops at kBadChallenge.
    account->answerNext("auth/sms/send", {});
    panel.accountPasswordButton->click();
    settle();
    EXPECT_EQ(panel.accountMessage->text(), texts::kBadChallenge);

    account->failNext("call", GatewayError(texts::kTimeout));
    panel.accountPasswordButton->click();
    settle();
    EXPECT_EQ(panel.accountMessage->text(), texts::kTimeout);
    EXPECT_EQ(dialogs->shown.count("newPassword"), 0) << "no code was sent";

    // The login's own error text is shown exactly as the service gave it. The change then ends:
    // not changing, host unblocked, button enabled again.
    dialogs->newPasswords.push_back(NewPasswordAnswer{"123456", "password1", "password1"});
    account->failNext(
        "login", Error(texts::kHttpErrorDomain, 400, QStringLiteral("验证码错误，请重新输入。")));
    panel.accountPasswordButton->click();
    settle();
    EXPECT_EQ(panel.accountMessage->text(), "验证码错误，请重新输入。");
    EXPECT_FALSE(controller->accountChanging());
    EXPECT_FALSE(host.blocked);
    EXPECT_TRUE(panel.accountPasswordButton->isEnabled());
    EXPECT_EQ(host.accountChanges, 0);
}

// The first confirmation is declined and sends nothing. The second is accepted while the request
// is held.
TEST_F(AccountControllerTest, LogoutSignsOutClosesThePanelAndDropsTheCache) {
    AccountPanel& panel = openPanel();
    dialogs->logoutConfirmations = {false, true};
    panel.accountLogoutButton->click();
    EXPECT_TRUE(account->requests().empty()) << "cancelled";

    account->hold();
    panel.accountLogoutButton->click();
    ASSERT_TRUE(test::waitUntil([&] { return account->waiting() == 1; }));
    EXPECT_TRUE(controller->accountChanging());
    EXPECT_EQ(panel.accountMessage->text(), texts::kProcessing);
    panel.accountLogoutButton->click();  // does nothing while the account changes
    // Only two confirmation dialogs appear, because the third click, during the change, showed
    // none.
    EXPECT_EQ(dialogs->shown, (QStringList{"confirmLogout", "confirmLogout"}));

    account->release();
    settle();
    // After the logout the panel is hidden and cleared to the signed-out state. The tooltip asks
    // to sign in again, and a single true, false pair was reported.
    EXPECT_EQ(account->requests(), (std::vector<Request>{{"logout", "auth/logout", {}}}));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(panel.accountMessage->text(), "");
    EXPECT_EQ(panel.accountBadge->text(), "未登录");
    EXPECT_EQ(panel.accountPhone->text(), "");
    EXPECT_FALSE(panel.accountLogoutButton->isEnabled());
    EXPECT_EQ(host.toolTip, "我的账号 · 点击登录");
    EXPECT_EQ(host.accountChanges, 1);
    EXPECT_EQ(host.changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(host.blocked);
}

// A failed logout shows the error in red in the panel, re-enables both buttons and keeps the
// signed-in badge. No account change is reported.
TEST_F(AccountControllerTest, AFailedLogoutKeepsThePanelWithTheErrorAndTheButtons) {
    AccountPanel& panel = openPanel();
    dialogs->logoutConfirmations = {true};
    account->failNext("logout", GatewayError(texts::kCannotClear));
    panel.accountLogoutButton->click();
    settle();
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(panel.accountMessage->text(), texts::kCannotClear);
    EXPECT_EQ(panel.accountMessage->palette().color(QPalette::WindowText), red);
    EXPECT_TRUE(panel.accountLogoutButton->isEnabled());
    EXPECT_TRUE(panel.accountPasswordButton->isEnabled());
    EXPECT_EQ(panel.accountBadge->text(), "已登录");
    EXPECT_EQ(host.accountChanges, 0);
    EXPECT_FALSE(host.blocked);
}

// Opens service and then privacy from the panel, then privacy again through the openLegal callback
// the login dialog received. Each becomes a file URL into the bundle's legal folder.
TEST_F(AccountControllerTest, LegalLinksOpenTheBundledPages) {
    AccountPanel& panel = openPanel();
    panel.serviceLink->click();
    panel.privacyLink->click();
    // With no logout confirmation queued, this acts as cancelled, so the user stays until cleared
    // below.
    controller->logoutPhoneAccount();  // confirmation cancelled
    account->setUser(std::nullopt);
    controller->openMyAccount();  // the login dialog, whose links open the pages too
    ASSERT_TRUE(dialogs->openLegal);
    dialogs->openLegal(LegalPage::privacy);
    const QString legal = bundle.path() + "/Contents/Resources/legal/";
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(legal + "service.html"),
                                         QUrl::fromLocalFile(legal + "privacy.html"),
                                         QUrl::fromLocalFile(legal + "privacy.html")}));

    QFile::remove(legal + "service.html");
    controller->openAccountService();
    EXPECT_EQ(opened.size(), 3u) << "a missing page opens nothing";
}

}  // namespace
}  // namespace pilo
