/*
 * Builds each account dialog as a modal AccountAlert whose accessory holds the fields, runs it,
 * and turns the index of the pressed button into an answer or nullopt. Buttons are numbered in the
 * order they are passed, so 0 is always the first, confirming button. Where a check is set, it
 * runs with the pressed index before the alert may close and uses account_rules to find a mistake.
 * acceptsUnless then shows the mistake beside the field whose object name the rule reports. The
 * lambdas capture the alert and fields by reference, which holds because all of them live on the
 * stack until run() returns.
 */
#include "account/widget_account_dialogs.h"

#include "account/account_alert.h"
#include "account/account_rules.h"
#include "account/account_texts.h"
#include "platform/widgets/pixel_font.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pilo {

namespace texts = account_texts;

namespace {

// Makes a 24-pixel-high line edit of fixed width. Its object name is what acceptsUnless and tests
// look it up by, and secure changes only the echo mode.
QLineEdit* field(QWidget* parent, const QString& name, const QString& placeholder, int width,
                 bool secure) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFont(pixelFont(13));
    edit->setFixedSize(width, 24);
    // Masked, and kept from input methods, prediction and the clipboard.
    if (secure) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Makes a parentless container of fixed width with a zero-margin vertical layout; callers fill it
// and hand it to the alert as its accessory.
QWidget* stack(int width, int spacing) {
    auto* box = new QWidget;
    box->setFixedWidth(width);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Makes a flat, underlined button drawn like a hyperlink. TabFocus keeps a click from pulling
// focus off the field being typed in, and autoDefault off keeps Enter from pressing it.
QPushButton* link(QWidget* parent, const QString& text, const QColor& color) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(pixelFont(12));
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; "
                                         "text-decoration: underline; text-align: left; }")
                              .arg(color.name()));
    return button;
}

// Keeps the alert open on a mistake, with the message beside its field.
bool acceptsUnless(AccountAlert& alert, const std::optional<account_rules::InputMistake>& mistake) {
    if (!mistake) return true;
    // When no child carries the reported name, the message is attached to the alert itself.
    QWidget* field = alert.findChild<QWidget*>(mistake->field);
    alert.showMistake(field != nullptr ? field : &alert, mistake->message);
    return false;
}

}  // namespace

std::optional<PhoneLoginAnswer> WidgetAccountDialogs::askPhoneLogin(
    QWidget* parent, const std::function<void(LegalPage)>& openLegal) {
    // Button 0 asks for an SMS code, 1 switches to password login, and 2 cancels.
    AccountAlert alert(look_, texts::kLoginTitle, texts::kLoginInformative,
                       {texts::kGetCode, texts::kPasswordLogin, texts::kCancel}, parent);
    QWidget* box = stack(360, 10);
    // Room for the links and the agreement; it grows when a mistake is shown.
    box->setMinimumHeight(120);
    QLineEdit* phone = field(box, QStringLiteral("phone"), texts::kPhonePlaceholder, 360, false);
    phone->setMaxLength(32);
    box->layout()->addWidget(phone);

    auto* links = new QWidget(box);
    auto* linksRow = new QHBoxLayout(links);
    linksRow->setContentsMargins(0, 0, 0, 0);
    linksRow->setSpacing(16);
    QPushButton* service = link(links, texts::kServiceLink, look_.green);
    QPushButton* privacy = link(links, texts::kPrivacyLink, look_.green);
    service->setObjectName(QStringLiteral("serviceLink"));
    privacy->setObjectName(QStringLiteral("privacyLink"));
    QObject::connect(service, &QPushButton::clicked,
                     [openLegal] { openLegal(LegalPage::service); });
    QObject::connect(privacy, &QPushButton::clicked,
                     [openLegal] { openLegal(LegalPage::privacy); });
    linksRow->addWidget(service);
    linksRow->addWidget(privacy);
    linksRow->addStretch(1);
    box->layout()->addWidget(links);

    auto* agreement = new QCheckBox(texts::kAgreement, box);
    agreement->setObjectName(QStringLiteral("agreement"));
    agreement->setFont(pixelFont(12));
    agreement->setChecked(false);
    box->layout()->addWidget(agreement);
    static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
    alert.setAccessory(box);
    phone->setFocus();
    alert.setCheck([&](int button) {
        // Cancel (2), or any index outside 0 and 1, closes without validation; both login choices
        // need a valid phone and a ticked agreement.
        if (button != 0 && button != 1) return true;
        return acceptsUnless(
            alert, account_rules::phoneLoginMistake(phone->text(), agreement->isChecked()));
    });

    const int pressed = alert.run();
    // Maps the result to the answer: 0 gives smsCode, 1 gives password, and anything else means
    // the dialog was dismissed.
    if (pressed != 0 && pressed != 1) return std::nullopt;
    return PhoneLoginAnswer{
        pressed == 0 ? PhoneLoginAnswer::Choice::smsCode : PhoneLoginAnswer::Choice::password,
        phone->text(), agreement->isChecked()};
}

std::optional<QString> WidgetAccountDialogs::askLoginSecret(QWidget* parent, bool withCode) {
    AccountAlert alert(look_, withCode ? texts::kEnterCodeTitle : texts::kPasswordLogin,
                       texts::kSecretInformative, {texts::kSignIn, texts::kCancel}, parent);
    // A code is typed in the clear and capped at 32 characters; a password is masked and has no
    // cap.
    QLineEdit* secret = field(&alert, QStringLiteral("secret"), QString(), 280, !withCode);
    if (withCode) secret->setMaxLength(32);
    alert.setAccessory(secret);
    secret->setFocus();
    // No check is set here, so whatever was typed is returned once Sign in (0) is pressed.
    if (alert.run() != 0) return std::nullopt;
    return secret->text();
}

std::optional<QString> WidgetAccountDialogs::askBoundPhone(QWidget* parent,
                                                           const QString& storedPhone) {
    AccountAlert alert(look_, texts::kResetTitle, texts::kResetInformativeFormat.arg(storedPhone),
                       {texts::kGetCode, texts::kCancel}, parent);
    QLineEdit* phone =
        field(&alert, QStringLiteral("boundPhone"), texts::kBoundPhonePlaceholder, 300, false);
    phone->setMaxLength(32);
    alert.setAccessory(phone);
    phone->setFocus();
    // The short-circuit means only button 0 is validated; the entered phone is compared against
    // storedPhone by boundPhoneMistake.
    alert.setCheck([&](int button) {
        return button != 0 ||
               acceptsUnless(alert, account_rules::boundPhoneMistake(phone->text(), storedPhone));
    });
    if (alert.run() != 0) return std::nullopt;
    return phone->text();
}

std::optional<NewPasswordAnswer> WidgetAccountDialogs::askNewPassword(QWidget* parent) {
    AccountAlert alert(look_, texts::kNewPasswordTitle, texts::kNewPasswordInformative,
                       {texts::kConfirmChange, texts::kCancel}, parent);
    QWidget* box = stack(300, 10);
    box->setMinimumHeight(106);
    QLineEdit* code = field(box, QStringLiteral("code"), texts::kCodePlaceholder, 300, false);
    code->setMaxLength(32);
    QLineEdit* password =
        field(box, QStringLiteral("newPassword"), texts::kNewPasswordPlaceholder, 300, true);
    QLineEdit* confirmation =
        field(box, QStringLiteral("confirmation"), texts::kConfirmPasswordPlaceholder, 300, true);
    // The layout order (code, password, confirmation) is also the tab order.
    for (QLineEdit* edit : {code, password, confirmation}) box->layout()->addWidget(edit);
    alert.setAccessory(box);
    code->setFocus();
    alert.setCheck([&](int button) {
        return button != 0 ||
               acceptsUnless(alert, account_rules::newPasswordMistake(
                                        code->text(), password->text(), confirmation->text()));
    });
    if (alert.run() != 0) return std::nullopt;
    return NewPasswordAnswer{code->text(), password->text(), confirmation->text()};
}

bool WidgetAccountDialogs::confirmLogout(QWidget* parent) {
    AccountAlert alert(look_, texts::kLogoutTitle, texts::kLogoutInformative,
                       {texts::kLogoutButton, texts::kCancel}, parent);
    // Any way of closing other than the logout button (0) counts as no.
    return alert.run() == 0;
}

void WidgetAccountDialogs::showError(QWidget* parent, const QString& message) {
    // The message becomes the title, with no informative text and only an OK button; the pressed
    // index is ignored.
    AccountAlert alert(look_, message, QString(), {texts::kOk}, parent);
    alert.run();
}

}  // namespace pilo
