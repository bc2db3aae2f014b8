#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <string>
#include <variant>

namespace pilo::server {

// An account request refused before any record is looked at: answered with status 400 and the
// message.
struct RequestRefusal {
    QString message;
};

// The bodies of the account endpoints once every check that needs no record has passed. A body
// must be a JSON object holding exactly its endpoint's keys (and some of its optional ones).
struct CodeRequest {
    std::string phone;
    std::string device;
};
struct SmsLoginRequest {
    std::string phone;
    std::string device;
    std::string challenge;
    std::string code;
    bool remember = false;
    std::optional<std::string> newPassword;
};
struct PasswordLoginRequest {
    std::string phone;
    std::string device;
    std::string password;
    bool remember = false;
};
struct LogoutRequest {
    std::string device;
};

template <class Request>
using Checked = std::variant<Request, RequestRefusal>;

Checked<CodeRequest> checkCodeRequest(const QByteArray& body);
Checked<SmsLoginRequest> checkSmsLoginRequest(const QByteArray& body);
Checked<PasswordLoginRequest> checkPasswordLoginRequest(const QByteArray& body);
Checked<LogoutRequest> checkLogoutRequest(const QByteArray& body);

// The checks every account request goes through, exposed for tests.
bool isDeviceIdentifier(const QJsonValue& value);
bool isMobileNumber(const QJsonValue& value);

}  // namespace pilo::server
