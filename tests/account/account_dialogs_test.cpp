// The real account dialogs, answered the way a user would: fields typed into, buttons clicked.
#include "account/account_alert.h"
#include "account/account_look.h"
#include "account/account_panel.h"
#include "account/account_texts.h"
#include "account/widget_account_dialogs.h"
#include "common/event_loop.h"
#include "common/window_checks.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace pilo {
namespace {

// Runs fn on the next modal alert once it is up (from the dialog's own event loop).
void whenShown(std::function<void(AccountAlert&)> fn) {
    // The timer has no parent and polls every 5 ms, because the ask call that follows blocks in
    // the alert's own modal loop; this callback has to be armed before that call and can only
    // reach the alert from inside that loop. deleteLater frees the timer once the alert is found.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // Each tick looks only at the active modal widget, so ticks that find no modal or a modal that
    // is not an AccountAlert keep polling. Stopping before fn runs means fn runs once for each
    // whenShown, even while a mistake keeps the same alert up across later ticks.
    QObject::connect(poll, &QTimer::timeout, [poll, fn] {
        if (auto* alert = qobject_cast<AccountAlert*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            fn(*alert);
        }
    });
    poll->start();
}

// Finds a label by its object name, such as "message" or "informative", and returns its text.
QString text(AccountAlert& alert, const char* name) {
    return alert.findChild<QLabel*>(name)->text();
}

// Reads buttons from index 0 up to the first index where button returns null. The list follows the
// alert's own order, so the default button comes first.
QStringList buttonTexts(AccountAlert& alert) {
    QStringList texts;
    for (int i = 0; alert.button(i) != nullptr; ++i) texts << alert.button(i)->text();
    return texts;
}

// The first button is the default and sits rightmost; the others follow to its left.
void expectButtonsRightToLeft(AccountAlert& alert) {
    // The x of each button is compared with the x of the one before it, so index 1 must sit left
    // of index 0, index 2 left of index 1, and so on.
    ASSERT_TRUE(alert.button(0)->isDefault());
    for (int i = 1; alert.button(i) != nullptr; ++i) {
        EXPECT_LT(alert.button(i)->x(), alert.button(i - 1)->x()) << i;
    }
}

// Each test gets new dialogs built from a default AccountLook, and a parent widget that is never
// shown.
class AccountDialogsTest : public ::testing::Test {
  protected:
    WidgetAccountDialogs dialogs{AccountLook{}};
    QWidget parent;
};

TEST_F(AccountDialogsTest, PhoneLoginAsksForTheNumberAndTheAgreement) {
    std::vector<LegalPage> opened;
    // Armed before askPhoneLogin, which does not return until the alert is answered.
    whenShown([&](AccountAlert& alert) {
        EXPECT_EQ(text(alert, "message"), "手机号注册 / 登录");
        EXPECT_FALSE(text(alert, "informative").isEmpty());
        EXPECT_EQ(buttonTexts(alert), (QStringList{"获取验证码", "密码登录", "取消"}));
        expectButtonsRightToLeft(alert);
        auto* phone = alert.findChild<QLineEdit*>("phone");
        EXPECT_EQ(phone->placeholderText(), "手机号");
        EXPECT_EQ(phone->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(phone->width(), 360);
        auto* agreement = alert.findChild<QCheckBox*>("agreement");
        EXPECT_EQ(agreement->text(), "我已阅读并同意用户服务协议和隐私政策");
        EXPECT_FALSE(agreement->isChecked());
        EXPECT_EQ(alert.findChild<QPushButton*>("serviceLink")->text(), "用户服务协议");
        // Each link hands its LegalPage to the callback passed to askPhoneLogin, so clicking
        // privacy first and then service records them in that order.
        alert.findChild<QPushButton*>("privacyLink")->click();
        alert.findChild<QPushButton*>("serviceLink")->click();
        EXPECT_TRUE(alert.isVisible()) << "the links leave the dialog open";
        // The spaces are kept on purpose: the answer has to carry the typed text unchanged, and
        // validation trims it only for the check.
        phone->setText(" 13812345678 ");
        agreement->setChecked(true);
        // Button 1 is the password-login button, so the answer's choice is password, not smsCode.
        alert.button(1)->click();
    });
    const auto answer =
        dialogs.askPhoneLogin(&parent, [&](LegalPage page) { opened.push_back(page); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->choice, PhoneLoginAnswer::Choice::password);
    EXPECT_EQ(answer->phone, " 13812345678 ");
    EXPECT_TRUE(answer->agreed);
    EXPECT_EQ(opened, (std::vector<LegalPage>{LegalPage::privacy, LegalPage::service}));

    // A valid number with the agreement unticked is refused, and the same alert stays up until the
    // box is ticked.
    whenShown([](AccountAlert& alert) {
        alert.findChild<QLineEdit*>("phone")->setText("13812345678");
        alert.button(0)->click();
        EXPECT_TRUE(alert.isVisible()) << "not without the agreement";
        alert.findChild<QCheckBox*>("agreement")->setChecked(true);
        alert.button(0)->click();
    });
    const auto code = dialogs.askPhoneLogin(&parent, [](LegalPage) {});
    ASSERT_TRUE(code);
    EXPECT_EQ(code->choice, PhoneLoginAnswer::Choice::smsCode);
    EXPECT_TRUE(code->agreed);

    // The cancel button and reject (Escape or the close box) both give an empty answer.
    whenShown([](AccountAlert& alert) { alert.button(2)->click(); });
    EXPECT_FALSE(dialogs.askPhoneLogin(&parent, [](LegalPage) {}));
    whenShown([](AccountAlert& alert) { alert.reject(); });  // Escape, or the close box
    EXPECT_FALSE(dialogs.askPhoneLogin(&parent, [](LegalPage) {}));
}

TEST_F(AccountDialogsTest, TheSecretIsPlainForACodeAndMaskedForAPassword) {
    // The same dialog is run in both modes: the code mode shows the secret, and the password mode
    // masks it.
    for (const bool withCode : {true, false}) {
        whenShown([withCode](AccountAlert& alert) {
            EXPECT_EQ(text(alert, "message"), withCode ? "输入短信验证码" : "密码登录");
            EXPECT_EQ(text(alert, "informative"), "登录后将自动保存此设备的登录状态。");
            EXPECT_EQ(buttonTexts(alert), (QStringList{"注册 / 登录", "取消"}));
            auto* secret = alert.findChild<QLineEdit*>("secret");
            EXPECT_EQ(secret->echoMode(), withCode ? QLineEdit::Normal : QLineEdit::Password);
            EXPECT_EQ(secret->size(), QSize(280, 24));
            secret->setText(" typed as is ");
            alert.button(0)->click();
        });
        // askLoginSecret returns the text untrimmed, with spaces inside and at both ends.
        EXPECT_EQ(dialogs.askLoginSecret(&parent, withCode), " typed as is ");
    }
    whenShown([](AccountAlert& alert) { alert.button(1)->click(); });
    EXPECT_FALSE(dialogs.askLoginSecret(&parent, false));
}

TEST_F(AccountDialogsTest, PasswordChangeDialogsShowTheBoundPhoneAndMaskBothPasswords) {
    whenShown([](AccountAlert& alert) {
        EXPECT_EQ(text(alert, "message"), "设置 / 修改账号密码");
        EXPECT_EQ(
            text(alert, "informative"),
            "绑定手机：138****5678。请填写完整手机号并获取验证码，修改密码后其他设备需重新登录"
            "。");
        EXPECT_EQ(buttonTexts(alert), (QStringList{"获取验证码", "取消"}));
        auto* phone = alert.findChild<QLineEdit*>("boundPhone");
        EXPECT_EQ(phone->placeholderText(), "绑定的完整手机号");
        EXPECT_EQ(phone->size(), QSize(300, 24));
        phone->setText("13812345678");
        alert.button(0)->click();
    });
    // The stored phone is passed already masked and appears inside the informative text. The
    // answer is the full number as typed.
    EXPECT_EQ(dialogs.askBoundPhone(&parent, "138****5678"), "13812345678");

    // A stored phone is shown as text even when it looks like markup.
    whenShown([](AccountAlert& alert) {
        EXPECT_EQ(alert.findChild<QLabel*>("informative")->textFormat(), Qt::PlainText);
        alert.button(1)->click();
    });
    // If the label rendered rich text, this string would become an image tag; with PlainText it
    // shows as literal characters. Cancelling gives no answer.
    EXPECT_FALSE(dialogs.askBoundPhone(&parent, "<img src=\"file:///etc/hostname\">"));

    whenShown([](AccountAlert& alert) {
        EXPECT_EQ(text(alert, "message"), "验证手机号并设置密码");
        EXPECT_EQ(text(alert, "informative"), "输入短信验证码和 8～64 位新密码。");
        EXPECT_EQ(buttonTexts(alert), (QStringList{"确认修改", "取消"}));
        auto* code = alert.findChild<QLineEdit*>("code");
        auto* password = alert.findChild<QLineEdit*>("newPassword");
        auto* confirmation = alert.findChild<QLineEdit*>("confirmation");
        EXPECT_EQ(code->placeholderText(), "6 位短信验证码");
        EXPECT_EQ(password->placeholderText(), "新密码（8～64 位）");
        EXPECT_EQ(confirmation->placeholderText(), "再次输入新密码");
        EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(confirmation->echoMode(), QLineEdit::Password);
        code->setText("123456");
        password->setText(" secret 1");
        confirmation->setText(" secret 2");
        alert.button(0)->click();
        // The first press has the two passwords different, so the dialog stays; the second press
        // has them equal and answers.
        EXPECT_TRUE(alert.isVisible()) << "not while the two passwords differ";
        confirmation->setText(" secret 1");
        alert.button(0)->click();
    });
    const auto answer = dialogs.askNewPassword(&parent);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, "123456");
    // The password and its confirmation come back with their leading space intact.
    EXPECT_EQ(answer->password, " secret 1");
    EXPECT_EQ(answer->confirmation, " secret 1");
}

// What a mistake does: the dialog stays with what was typed, the message right under the field
// it is about; putting it right and pressing again answers.
TEST_F(AccountDialogsTest, AMistakeKeepsTheDialogOpenWithTheMessageBesideItsField) {
    // Eight digits, the shortest valid password, used wherever a case needs a password that
    // passes.
    const QString eight = QStringLiteral("12345678");
    struct Case {
        const char* dialog;
        std::map<QString, QString> typed;  // field name → text; "agreement" ticks when "1"
        const char* field;
        const char* message;
        std::map<QString, QString> fix;
    };
    // Each case types values that break exactly one rule, names the widget the message must sit
    // under, and gives the values that put it right. For example, 12812345678 fails because its
    // second digit is 2.
    const Case cases[] = {
        {"login",
         {{"phone", "12812345678"}, {"agreement", "1"}},
         "phone",
         "请填写正确的 11 位手机号。",
         {{"phone", "13812345678"}}},
        {"login",
         {{"phone", "13812345678"}},
         "agreement",
         "请先阅读并勾选同意用户服务协议和隐私政策。",
         {{"agreement", "1"}}},
        {"boundPhone",
         {{"boundPhone", "13912345678"}},
         "boundPhone",
         "请填写当前账号绑定的完整手机号。",
         {{"boundPhone", "13812345678"}}},
        {"newPassword",
         {{"code", "12345"}, {"newPassword", eight}, {"confirmation", eight}},
         "code",
         "请输入 6 位数字验证码。",
         {{"code", "123456"}}},
        {"newPassword",
         {{"code", "123456"}, {"newPassword", "1234567"}, {"confirmation", "1234567"}},
         "newPassword",
         "密码需为 8～64 位。",
         {{"newPassword", eight}, {"confirmation", eight}}},
        {"newPassword",
         {{"code", "123456"}, {"newPassword", eight}, {"confirmation", "12345679"}},
         "confirmation",
         "两次输入的密码不一致。",
         {{"confirmation", eight}}},
    };
    // A checkbox is looked up first, because findChild<QLineEdit*> would give null for the
    // agreement box. Any other name is taken to be a line edit.
    auto fill = [](AccountAlert& alert, const std::map<QString, QString>& values) {
        for (const auto& [name, value] : values) {
            if (auto* box = alert.findChild<QCheckBox*>(name)) {
                box->setChecked(value == "1");
            } else {
                alert.findChild<QLineEdit*>(name)->setText(value);
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.field);
        // Set only after the fix has been pressed, so a false value shows the callback stopped
        // early.
        bool checked = false;
        whenShown([&](AccountAlert& alert) {
            fill(alert, c.typed);
            EXPECT_EQ(alert.findChild<QLabel*>("mistake"), nullptr) << "nothing before a press";
            alert.button(0)->click();
            EXPECT_TRUE(alert.isVisible());
            auto* mistake = alert.findChild<QLabel*>("mistake");
            ASSERT_NE(mistake, nullptr);
            EXPECT_EQ(mistake->text(), QString::fromUtf8(c.message));
            EXPECT_TRUE(mistake->isVisible());
            EXPECT_EQ(mistake->textFormat(), Qt::PlainText);
            auto* field = alert.findChild<QWidget*>(c.field);
            // Right under its field: the same column, below it, above anything else below.
            const QRect fieldRect(field->mapTo(&alert, QPoint(0, 0)), field->size());
            const QRect mistakeRect(mistake->mapTo(&alert, QPoint(0, 0)), mistake->size());
            EXPECT_EQ(mistakeRect.left(), fieldRect.left());
            // QRect::bottom is top + height - 1, so a message directly touching the field passes;
            // the gap may be at most 16 pixels.
            EXPECT_GE(mistakeRect.top(), fieldRect.bottom());
            EXPECT_LE(mistakeRect.top() - fieldRect.bottom(), 16);
            // Only line edits are compared; the agreement box is skipped because the QLineEdit
            // lookup returns null for it.
            for (const auto& [name, value] : c.typed) {
                if (auto* edit = alert.findChild<QLineEdit*>(name)) {
                    EXPECT_EQ(edit->text(), value) << "what was typed stays";
                }
            }
            fill(alert, c.fix);
            alert.button(0)->click();
            checked = true;
        });
        bool answered = false;
        // The case's dialog name chooses which ask call opens the alert; the boundPhone dialog
        // gets a masked stored phone to match against.
        if (std::string(c.dialog) == "login") {
            answered = dialogs.askPhoneLogin(&parent, [](LegalPage) {}).has_value();
        } else if (std::string(c.dialog) == "boundPhone") {
            answered = dialogs.askBoundPhone(&parent, "138****5678").has_value();
        } else {
            answered = dialogs.askNewPassword(&parent).has_value();
        }
        EXPECT_TRUE(checked);
        EXPECT_TRUE(answered);
    }
}

// Linux desktops keep secrets in a keyring, "密钥环"; "钥匙串" is another system's word.
TEST_F(AccountDialogsTest, TheKeyringIsCalledByItsLinuxName) {
    QString informative;
    whenShown([&](AccountAlert& alert) {
        informative = text(alert, "informative");
        // Rejecting closes the login dialog once its informative text has been read; the answer is
        // thrown away.
        alert.reject();
    });
    dialogs.askPhoneLogin(&parent, [](LegalPage) {});
    EXPECT_TRUE(informative.contains("系统密钥环")) << informative.toStdString();
    QString shownError;
    whenShown([&](AccountAlert& alert) {
        shownError = text(alert, "message");
        alert.button(0)->click();
    });
    // The alert's message is the error text passed in, so the check is on the kCannotSave wording
    // itself.
    dialogs.showError(&parent, account_texts::kCannotSave);
    EXPECT_EQ(shownError, "无法保存登录状态，请检查密钥环权限。");
    for (const QString& said : {informative, shownError}) EXPECT_FALSE(said.contains("钥匙串"));
}

TEST_F(AccountDialogsTest, LogoutIsConfirmedOnlyByItsButton) {
    whenShown([](AccountAlert& alert) {
        EXPECT_EQ(text(alert, "message"), "退出当前账号？");
        EXPECT_EQ(text(alert, "informative"),
                  "本地译文缓存会清除，输入中的文字会保留。您可以随时重新登录。");
        EXPECT_EQ(buttonTexts(alert), (QStringList{"退出登录", "取消"}));
        expectButtonsRightToLeft(alert);
        // QFont::pixelSize is -1 when a font is sized in points, so this requires every child
        // widget to have its font set in pixels.
        for (QWidget* widget : alert.findChildren<QWidget*>()) {
            EXPECT_GT(widget->font().pixelSize(), 0) << widget->metaObject()->className();
        }
        alert.button(0)->click();
    });
    EXPECT_TRUE(dialogs.confirmLogout(&parent));
    whenShown([](AccountAlert& alert) { alert.button(1)->click(); });
    EXPECT_FALSE(dialogs.confirmLogout(&parent));
}

// Each alert is wide enough for its whole title (the message, which can be long) beside the
// title bar's buttons, cuts none of its texts and offers neither minimise nor maximise.
TEST_F(AccountDialogsTest, AlertsShowTheirWholeTitleAndNoMinimiseOrMaximise) {
    // Each entry pairs a name with a call that opens one alert and blocks until the alert closes.
    const std::vector<std::pair<const char*, std::function<void()>>> alerts{
        {"error", [&] { dialogs.showError(&parent, "获取验证码太频繁，请 42 秒后再试。"); }},
        {"logout", [&] { dialogs.confirmLogout(&parent); }},
        {"login", [&] { dialogs.askPhoneLogin(&parent, [](LegalPage) {}); }},
    };
    for (const auto& [name, open] : alerts) {
        bool checked = false;
        // The init-capture copies the name, because a structured binding cannot be captured
        // directly before C++20.
        whenShown([&, name = name](AccountAlert& alert) {
            SCOPED_TRACE(name);
            test::expectWholeTitleAndTexts(alert);
            test::expectNoMinimiseOrMaximise(alert);
            checked = true;
            // Every alert is closed with reject, whatever buttons it has.
            alert.reject();
        });
        open();
        EXPECT_TRUE(checked) << name;
    }
}

// The account panel is as tall as what it shows: no empty band under the caption.
TEST(AccountPanelLayout, ThePanelFitsItsContent) {
    AccountPanel panel{AccountLook{}};
    // A signed-in view together with a message, so the panel has both the caption and the message
    // line to fit.
    panel.setView({.signedIn = true,
                   .phone = "138****0000",
                   .subtitle = "已通过手机号登录",
                   .badge = "已登录",
                   .passwordEnabled = true,
                   .logoutEnabled = true,
                   .buttonToolTip = {}});
    panel.setMessage("登录成功。", false);
    panel.show();
    // Waits until the panel is actually visible, so its geometry is laid out before it is
    // measured.
    ASSERT_TRUE(test::waitUntil([&] { return panel.isVisible(); }));
    test::expectNoMinimiseOrMaximise(panel);
    EXPECT_EQ(panel.width(), AccountPanel::kContentWidth);
    test::expectNoEmptyBandAtTheBottom(panel);
}

}  // namespace
}  // namespace pilo
