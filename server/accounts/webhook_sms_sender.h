#pragma once

#include "server/accounts/sms_sender.h"

#include <chrono>
#include <string>

namespace pilo::server {

// POSTs {"phone", "code", "expires_in", "text"} as JSON to a URL with the shared secret in the
// X-Pilo-Sms-Secret header; any 2xx answer within the timeout counts as sent.
class WebhookSmsSender final : public SmsSender {
  public:
    WebhookSmsSender(std::string url, std::string secret, std::chrono::milliseconds timeout);
    std::optional<std::string> send(const SmsText& text, const std::string& challengeId) override;

  private:
    std::string url_;
    std::string secret_;
    std::chrono::milliseconds timeout_;
};

}  // namespace pilo::server
