#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include "platform/error.h"

// Every path below the service base URL, and the answer rules all callers share.
namespace pilo::endpoints {

inline const QString kZovizadud = QStringLiteral("zovizadud");
inline const QString kAccountPrefix = QStringLiteral("notes-api/");
inline const QString kSmsSend = QStringLiteral("auth/sms/send");
inline const QString kSmsLogin = QStringLiteral("auth/sms/login");
inline const QString kPasswordLogin = QStringLiteral("auth/password/login");
inline const QString kLogout = QStringLiteral("auth/logout");
inline const QString kUpdatesLatest = QStringLiteral("updates/latest.json");
inline const QString kUpdatesPrefix = QStringLiteral("updates/");

// Answers larger than this are transport failures.
constexpr qsizetype kMaxAnswerBytes = 128000;

// The base URL with the relative path appended (the base is treated as a folder).
QUrl urlFor(const QUrl& base, const QString& path);

struct AnswerMessages {
    QString transportFailure;  // no body, too large, not a JSON object
    QString unavailable;       // non-200 JSON object without a string "message"
};

// Status 200 with a JSON object is success; any other status with a JSON object fails with
// its string "message" (else messages.unavailable); anything else is a transport failure.
// The errors carry domain "GatewayError".
Result<QJsonObject> interpretAnswer(int httpStatus, const QByteArray& body,
                                    const AnswerMessages& messages);

}  // namespace pilo::endpoints
