#pragma once

#include <QString>

#include <optional>

// The input rules of the account dialogs and how the bound phone is shown.
namespace pilo::account_rules {

// A mainland-China mobile number once white space and line breaks around it are gone.
bool isValidPhone(const QString& typed);
// Six digits once white space and line breaks around it are gone.
bool isValidCode(const QString& typed);
// 8 to 64 characters, taken as typed, and the confirmation identical.
bool isValidNewPassword(const QString& password, const QString& confirmation);
// An 11-character phone as its first 3 characters, "****" and its last 4; others unchanged.
QString displayPhone(const QString& stored);
// Whether a typed (trimmed, valid) number is the bound one: the same first 3 and last 4
// characters, since the stored phone may itself be masked in between.
bool matchesBoundPhone(const QString& typed, const QString& stored);

// A mistake in what was typed into a dialog: the field it is about (its object name) and what
// to tell the user beside it. The dialog stays open with the user's text until it is put right.
struct InputMistake {
    QString field;
    QString message;
    bool operator==(const InputMistake&) const = default;
};
// The login dialog: "phone", then "agreement".
std::optional<InputMistake> phoneLoginMistake(const QString& phone, bool agreed);
// The bound-phone dialog: "boundPhone".
std::optional<InputMistake> boundPhoneMistake(const QString& typed, const QString& stored);
// The new-password dialog: "code", "newPassword", then "confirmation".
std::optional<InputMistake> newPasswordMistake(const QString& code, const QString& password,
                                               const QString& confirmation);

}  // namespace pilo::account_rules
