#pragma once

#include "server/accounts/sms_sender.h"

#include <map>
#include <mutex>

namespace pilo::server {

// Development: prints the code on standard output and keeps the last one per phone for
// GET /_dev/sms/latest. Never for real users: the code is in the clear.
class LogSmsSender final : public SmsSender {
  public:
    explicit LogSmsSender(bool print = true) : print_(print) {}
    std::optional<std::string> send(const SmsText& text, const std::string& challengeId) override;
    std::optional<SentSms> latest(const std::string& phone) const override;

  private:
    bool print_;
    mutable std::mutex lock_;
    std::map<std::string, SentSms> latest_;
};

}  // namespace pilo::server
