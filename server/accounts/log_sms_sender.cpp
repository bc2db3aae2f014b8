/*
 * Answers every send as delivered. It stores the phone's latest challenge id and code in a
 * mutex-guarded map for the development route and optionally prints the code with the phone
 * masked.
 */
#include "server/accounts/log_sms_sender.h"

#include <iostream>

namespace pilo::server {

std::optional<std::string> LogSmsSender::send(const SmsText& text, const std::string& challengeId) {
    {
        std::lock_guard guard(lock_);
        latest_[text.phone] = {text.phone, challengeId, text.code};
    }
    // Printing happens after the lock is released; 13812345678 prints as 138****5678.
    if (print_) {
        std::cout << "SMS " << text.phone.substr(0, 3) << "****"
                  << text.phone.substr(text.phone.size() >= 4 ? text.phone.size() - 4 : 0)
                  << " code " << text.code << std::endl;
    }
    return std::nullopt;
}

std::optional<SentSms> LogSmsSender::latest(const std::string& phone) const {
    std::lock_guard guard(lock_);
    const auto found = latest_.find(phone);
    if (found == latest_.end()) return std::nullopt;
    return found->second;
}

}  // namespace pilo::server
