/*
 * Maps an HttpAnswer to an EngineError kind, or to nullopt when the status is exactly 200.
 */
#include "server/engines/upstream_error.h"

namespace pilo::server {

std::optional<EngineError> upstreamError(const HttpAnswer& answer, const QString& detail) {
    if (!answer.transportOk) {
        return EngineError{answer.timedOut ? EngineFailure::Timeout : EngineFailure::Unavailable,
                           answer.error, std::nullopt};
    }
    // Only 200 counts as success; any other 2xx or any 3xx falls through to Unavailable at the
    // end.
    if (answer.status == 200) return std::nullopt;
    const std::string text =
        "HTTP " + std::to_string(answer.status) +
        (detail.isEmpty() ? std::string() : ": " + detail.left(200).toStdString());
    // Only a 429 carries retryAfterSeconds into the error.
    if (answer.status == 429)
        return EngineError{EngineFailure::RateLimited, text, answer.retryAfterSeconds};
    if (answer.status == 401 || answer.status == 403)
        return EngineError{EngineFailure::Refused, text, std::nullopt};
    if (answer.status >= 400 && answer.status < 500)
        return EngineError{EngineFailure::Rejected, text, std::nullopt};
    return EngineError{EngineFailure::Unavailable, text, std::nullopt};
}

}  // namespace pilo::server
