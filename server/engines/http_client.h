#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pilo::server {

struct HttpAnswer {
    bool transportOk = false;  // false: no HTTP answer at all (see timedOut, error)
    bool timedOut = false;
    std::string error;  // curl's description when !transportOk
    long status = 0;
    std::string body;
    std::optional<int> retryAfterSeconds;
};

// One blocking JSON POST with libcurl: no redirects, http/https only, the answer capped at
// `maxBody` bytes (more counts as a transport error). Safe to call from any thread once
// curl_global_init has run.
HttpAnswer postJson(const std::string& url, const std::vector<std::string>& headers,
                    const std::string& body, std::chrono::milliseconds timeout,
                    size_t maxBody = 4 * 1024 * 1024);

}  // namespace pilo::server
