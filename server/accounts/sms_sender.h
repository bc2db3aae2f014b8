#pragma once

#include <optional>
#include <string>

namespace pilo::server {

struct SmsText {
    std::string phone;
    std::string code;
    int expiresInSeconds = 0;
};

// The last code the log sender "sent" to a phone, for the development route.
struct SentSms {
    std::string phone;
    std::string challengeId;
    std::string code;
};

// Where SMS codes go: the log in development, a webhook (any provider or gateway) otherwise.
class SmsSender {
  public:
    virtual ~SmsSender() = default;
    // None when sent; otherwise what failed, for the log (never the code or a secret).
    virtual std::optional<std::string> send(const SmsText& text,
                                            const std::string& challengeId) = 0;
    // Only the log sender keeps what it sent.
    virtual std::optional<SentSms> latest(const std::string& /*phone*/) const {
        return std::nullopt;
    }
};

}  // namespace pilo::server
