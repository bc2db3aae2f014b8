/*
 * Checks what is typed into the account dialogs and builds the masked form of the bound phone. The
 * phone and code checks trim the text and then match an anchored pattern against the whole of it.
 * The *Mistake functions return only the first failing field, in a fixed order, together with the
 * message to show beside that field.
 */
#include "account/account_rules.h"

#include "account/account_texts.h"
#include "platform/unicode_text.h"

#include <QRegularExpression>

namespace pilo::account_rules {

namespace texts = account_texts;

namespace {

// ASCII digits only: a full-width or other script's digit is not part of a phone number the
// service knows.
bool matchesWhole(const QString& text, const QRegularExpression& pattern) {
    // The patterns use \A and \z, so hasMatch here means the whole text matched and not just part
    // of it.
    return pattern.match(text).hasMatch();
}

}  // namespace

bool isValidPhone(const QString& typed) {
    // 1, then a digit from 3 to 9, then nine more digits: eleven ASCII digits in all.
    static const QRegularExpression pattern(QStringLiteral("\\A1[3-9][0-9]{9}\\z"));
    return matchesWhole(typed.trimmed(), pattern);
}

bool isValidCode(const QString& typed) {
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{6}\\z"));
    return matchesWhole(typed.trimmed(), pattern);
}

bool isValidNewPassword(const QString& password, const QString& confirmation) {
    // Counted with scalarCount rather than the UTF-16 size, and the password is not trimmed, so
    // spaces around it count and must match the confirmation too.
    const qsizetype length = scalarCount(password);
    return length >= 8 && length <= 64 && password == confirmation;
}

QString displayPhone(const QString& stored) {
    // Works in UCS-4 scalars, so a stored value with surrogate pairs is still cut at character
    // boundaries. For example, "13812345678" becomes "138" + "****" + "5678", and a 10-character
    // value comes back unchanged.
    const QList<uint> scalars = stored.toUcs4();
    if (scalars.size() != 11) return stored;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), 3) +
           QStringLiteral("****") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + 7, 4);
}

bool matchesBoundPhone(const QString& typed, const QString& stored) {
    const QString number = typed.trimmed();
    // A valid number is ASCII, so comparing UTF-16 units is comparing characters.
    return isValidPhone(number) && stored.size() >= 7 && number.left(3) == stored.left(3) &&
           number.right(4) == stored.right(4);
}

std::optional<InputMistake> phoneLoginMistake(const QString& phone, bool agreed) {
    if (!isValidPhone(phone)) return InputMistake{QStringLiteral("phone"), texts::kBadPhone};
    if (!agreed) return InputMistake{QStringLiteral("agreement"), texts::kAgreementNeeded};
    return std::nullopt;
}

std::optional<InputMistake> boundPhoneMistake(const QString& typed, const QString& stored) {
    if (matchesBoundPhone(typed, stored)) return std::nullopt;
    return InputMistake{QStringLiteral("boundPhone"), texts::kBoundPhoneMismatch};
}

std::optional<InputMistake> newPasswordMistake(const QString& code, const QString& password,
                                               const QString& confirmation) {
    if (!isValidCode(code)) return InputMistake{QStringLiteral("code"), texts::kBadCode};
    const qsizetype length = scalarCount(password);
    // The same 8-to-64 range as isValidNewPassword. Keep the two checks and the texts that quote
    // the range in step.
    if (length < 8 || length > 64) {
        return InputMistake{QStringLiteral("newPassword"), texts::kBadPasswordLength};
    }
    if (password != confirmation) {
        return InputMistake{QStringLiteral("confirmation"), texts::kPasswordsDiffer};
    }
    return std::nullopt;
}

}  // namespace pilo::account_rules
