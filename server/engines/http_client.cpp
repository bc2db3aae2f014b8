/*
 * Performs one blocking JSON POST with libcurl and gathers the status, the body and a Retry-After
 * value into an HttpAnswer. The body and header callbacks both write into a Received struct on
 * postJson's stack, which is registered as WRITEDATA and HEADERDATA. unique_ptr deleters release
 * the easy handle and the header list on every return path. A body that would pass maxBody makes
 * onBody return 0, which aborts the transfer. postJson then reports "answer too large" instead of
 * curl's own write error.
 */
#include "server/engines/http_client.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace pilo::server {
namespace {

// Shared by both callbacks and postJson for one transfer. maxBody must be set before
// curl_easy_perform, because its default of 0 would reject the first body byte.
struct Received {
    std::string body;
    size_t maxBody = 0;
    bool tooLarge = false;
    std::optional<int> retryAfter;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const size_t bytes = size * count;
    // The check runs before appending, so body never grows past maxBody. For example, with maxBody
    // 100, 90 bytes held and a 16-byte chunk, tooLarge is set and nothing is appended.
    if (received->body.size() + bytes > received->maxBody) {
        received->tooLarge = true;
        // Returning fewer bytes than were handed over makes libcurl abort the transfer with an
        // error.
        return 0;
    }
    received->body.append(data, bytes);
    return bytes;
}

// Only the delta-seconds form; an HTTP date is rare from these APIs and is ignored.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const std::string_view line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    // The line must be strictly longer than the name, so a value can follow. Only the line is
    // lowercased, since the pattern is already lowercase, which makes the header name match
    // case-insensitively.
    if (line.size() > name.size()) {
        bool match = true;
        for (size_t i = 0; i < name.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
        if (match) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            int seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            // Only a parsed, non-negative integer is accepted. For example, "Retry-After: 30\r\n"
            // gives 30 because from_chars stops at the CR. A date string fails to parse and leaves
            // retryAfter unset.
            if (error == std::errc() && end != value.data() && seconds >= 0)
                received->retryAfter = seconds;
        }
    }
    // Every header line is reported as consumed in full, because returning less would abort the
    // transfer.
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpAnswer postJson(const std::string& url, const std::vector<std::string>& headers,
                    const std::string& body, std::chrono::milliseconds timeout, size_t maxBody) {
    HttpAnswer answer;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        answer.error = "curl_easy_init failed";
        return answer;
    }
    std::unique_ptr<curl_slist, ListDeleter> list;
    // curl_slist_append returns the list head, or null on failure. release before reset stops the
    // unique_ptr from freeing a list that grown still points into, often the very same pointer. On
    // failure the old list stays and only that header is lost.
    auto append = [&list](const std::string& header) {
        curl_slist* grown = curl_slist_append(list.get(), header.c_str());
        if (grown) {
            (void)list.release();
            list.reset(grown);
        }
    };
    append("Content-Type: application/json");
    append("Accept: application/json");
    append("Expect:");  // no 100-continue round trip for larger bodies
    for (const std::string& header : headers) append(header);

    Received received;
    received.maxBody = maxBody;
    // libcurl fills this with a specific message on failure, and that message is preferred over
    // curl_easy_strerror when it is non-empty.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which matters because postJson may run on
    // many threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
    // The body is passed by pointer together with an explicit size, so it must stay alive through
    // curl_easy_perform, and embedded NULs are sent as they are.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<long long>(timeout.count(), 10'000)));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &received);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        // An oversized body shows up here as a write failure, and is reported through tooLarge
        // rather than as a timeout.
        answer.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        answer.error = received.tooLarge ? "answer too large"
                                         : (errorText[0] ? errorText : curl_easy_strerror(code));
        return answer;
    }
    // Any HTTP status counts as transport success here; upstreamError sorts 4xx and 5xx
    // afterwards.
    answer.transportOk = true;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(received.body);
    answer.retryAfterSeconds = received.retryAfter;
    return answer;
}

}  // namespace pilo::server
