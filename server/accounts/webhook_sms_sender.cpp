/*
 * Sends each SMS code as a compact JSON POST to a configured URL, with the shared secret in a
 * request header. It turns transport failures and non-2xx answers into short log messages that
 * never carry the code.
 */
#include "server/accounts/webhook_sms_sender.h"

#include "server/engines/http_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace pilo::server {

WebhookSmsSender::WebhookSmsSender(std::string url, std::string secret,
                                   std::chrono::milliseconds timeout)
    : url_(std::move(url)), secret_(std::move(secret)), timeout_(timeout) {}

std::optional<std::string> WebhookSmsSender::send(const SmsText& text,
                                                  const std::string& challengeId) {
    const QString code = QString::fromStdString(text.code);
    // Whole minutes, rounded down: 300 seconds give 5 and 90 give 1, and the result fills the
    // message's second placeholder after the code.
    const int minutes = text.expiresInSeconds / 60;
    const QJsonObject body{
        {"phone", QString::fromStdString(text.phone)},
        {"code", code},
        {"expires_in", text.expiresInSeconds},
        {"challenge_id", QString::fromStdString(challengeId)},
        {"text", QStringLiteral("【墨舟】您的验证码是 %1，%2 分钟内有效。请勿告诉他人。")
                     .arg(code)
                     .arg(minutes)},
    };
    const HttpAnswer answer = postJson(
        url_, {"X-Pilo-Sms-Secret: " + secret_},
        QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), timeout_, 64 * 1024);
    if (!answer.transportOk)
        return answer.timedOut ? "sms webhook timed out" : "sms webhook unreachable";
    // Any status from 200 to 299 counts as sent: 204 succeeds, while 500 returns "sms webhook
    // answered 500".
    if (answer.status < 200 || answer.status > 299)
        return "sms webhook answered " + std::to_string(answer.status);
    return std::nullopt;
}

}  // namespace pilo::server
