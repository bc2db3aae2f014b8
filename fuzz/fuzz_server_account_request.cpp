// The body of an account request to pilo-server. The first byte picks the endpoint; the rest is
// the body. Every body is refused with a message or accepted with values of the checked shapes.
#include "server/account_requests.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <variant>

namespace {

using namespace pilo::server;

// Converts the std::string fields of an accepted request to QString so the checker's own
// validators can judge them again.
bool isDevice(const std::string& text) {
    return isDeviceIdentifier(QString::fromStdString(text));
}
bool isPhone(const std::string& text) {
    return isMobileNumber(QString::fromStdString(text));
}

// Returns the accepted request, or nullptr on refusal. A refusal with an empty message traps,
// since every refusal must carry one. The pointer points into checked, so it is valid only while
// checked lives.
template <class Request>
const Request* accepted(const Checked<Request>& checked) {
    if (const auto* refused = std::get_if<RequestRefusal>(&checked)) {
        if (refused->message.isEmpty()) __builtin_trap();
        return nullptr;
    }
    return &std::get<Request>(checked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte, so there is nothing to try.
    if (size < 1) return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    // Only the low two bits pick the endpoint, so every byte value lands in one of the four cases;
    // for example 0x07 & 3 = 3 selects logout.
    switch (data[0] & 3) {
        case 0: {
            const auto checked = checkCodeRequest(body);
            if (const auto* request = accepted(checked)) {
                if (!isDevice(request->device) || !isPhone(request->phone)) __builtin_trap();
            }
            break;
        }
        case 1: {
            const auto checked = checkSmsLoginRequest(body);
            if (const auto* request = accepted(checked)) {
                if (!isDevice(request->device) || !isPhone(request->phone)) __builtin_trap();
                if (request->newPassword) {
                    // Length counts code points, not UTF-16 units or bytes, so an emoji counts
                    // once toward the 8 to 64 range.
                    const auto length =
                        QString::fromStdString(*request->newPassword).toUcs4().size();
                    if (length < 8 || length > 64) __builtin_trap();
                }
            }
            break;
        }
        case 2: {
            const auto checked = checkPasswordLoginRequest(body);
            if (const auto* request = accepted(checked)) {
                if (!isDevice(request->device) || !isPhone(request->phone)) __builtin_trap();
            }
            break;
        }
        case 3: {
            const auto checked = checkLogoutRequest(body);
            // Logout is checked for a device only, with no phone.
            if (const auto* request = accepted(checked)) {
                if (!isDevice(request->device)) __builtin_trap();
            }
            break;
        }
    }
    return 0;
}
