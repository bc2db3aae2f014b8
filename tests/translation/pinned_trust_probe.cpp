// Makes one pinned request while the system trust folder holds an authority the bundle does not
// ship, to show that the session never consults the system store. The folder is replaced only
// inside this process's own mount namespace: nothing outside it ever sees the change, and the
// mount ends with the namespace when the process exits, however it exits.
//
// usage: pinned_trust_probe TRUST_FOLDER BUNDLE
//   TRUST_FOLDER  mounted over /etc/ssl/certs (hashed names and ca-certificates.crt)
//   BUNDLE        the application bundle whose origin and anchor the pinned session uses
// Prints one line per client:
//   "FOLDER_ONLY: accepted|refused …"  a plain client trusting only the system folder
//   "FILE_ONLY: accepted|refused …"    a plain client trusting only the system CA file
//   "PINNED: <outcome> …"              the application's session
// Exits 77 with the reason on stderr when no private mount namespace can be made.
#include "platform/bundle.h"
#include "platform/error.h"
#include "service/https_session.h"
#include "service/server_trust.h"
#include "service/service_endpoints.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int kSkipped = 77;
constexpr const char* kSystemTrustFolder = "/etc/ssl/certs";

std::string lastError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

struct FdCloser {
    void operator()(const int* fd) const { ::close(*fd); }
};

bool writeProcFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::unique_ptr<int, FdCloser> closer(&fd);
    return ::write(fd, text.data(), text.size()) == ssize_t(text.size());
}

// A mount namespace of our own whose mounts do not propagate back; as root directly, otherwise
// inside a new user namespace. Returns why not, or an empty string. Must run before any thread
// starts: a threaded process cannot enter a new user namespace.
std::string enterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string direct = lastError("unshare(CLONE_NEWNS)");
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return direct + "; " + lastError("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        // Older kernels have no setgroups control; the maps work without it there.
        const bool groupsDenied = writeProcFile("/proc/self/setgroups", "deny") || errno == ENOENT;
        if (!groupsDenied || !writeProcFile("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !writeProcFile("/proc/self/gid_map", gid + " " + gid + " 1")) {
            return lastError("mapping the user into the new user namespace");
        }
    }
    // Without this, a shared root would carry the bind mount below into the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return lastError("making / private");
    return {};
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// A client that keeps one of the system defaults and switches the other off.
std::string systemTrustOutcome(const std::string& url, bool keepFolder) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return "refused (no curl handle)";
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, keepFolder ? CURLOPT_CAINFO : CURLOPT_CAPATH, nullptr);
    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK) return "accepted";
    return std::string("refused ") +
           (errorBuffer[0] != 0 ? errorBuffer : curl_easy_strerror(result));
}

std::string pinnedOutcome(const QString& bundlePath) {
    auto trust = std::make_shared<const pilo::ServerTrust>(pilo::Bundle(bundlePath));
    pilo::HttpsSession session(trust);
    pilo::HttpsRequest request;
    request.url = pilo::endpoints::urlFor(trust->origin(), pilo::endpoints::kZovizadud);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = R"({"text":"你好","direction":"zh_to_en"})";
    pilo::HttpsTask task;
    const pilo::HttpsOutcome outcome = session.send(request, task, 20s, 128000);
    switch (outcome.kind) {
        case pilo::HttpsOutcome::Kind::response:
            return "response " + std::to_string(outcome.httpStatus);
        case pilo::HttpsOutcome::Kind::transportError:
            return "transportError " + outcome.errorDescription.toStdString();
        case pilo::HttpsOutcome::Kind::cancelled:
            return "cancelled";
        case pilo::HttpsOutcome::Kind::waitTimedOut:
            return "waitTimedOut";
    }
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pinned_trust_probe TRUST_FOLDER BUNDLE\n";
        return 2;
    }
    if (const std::string reason = enterPrivateMountNamespace(); !reason.empty()) {
        std::cerr << "no private mount namespace: " << reason << "\n";
        return kSkipped;
    }
    if (::mount(argv[1], kSystemTrustFolder, nullptr, MS_BIND, nullptr) != 0) {
        std::cerr << "no private mount namespace: "
                  << lastError(std::string("bind-mounting over ") + kSystemTrustFolder) << "\n";
        return kSkipped;
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QString bundlePath = QString::fromLocal8Bit(argv[2]);
    try {
        const std::string origin =
            pilo::ServerTrust(pilo::Bundle(bundlePath)).origin().toString().toStdString();
        std::cout << "FOLDER_ONLY: " << systemTrustOutcome(origin, true) << "\n";
        std::cout << "FILE_ONLY: " << systemTrustOutcome(origin, false) << "\n";
        std::cout << "PINNED: " << pinnedOutcome(bundlePath) << std::endl;
    } catch (const pilo::Error& error) {
        std::cerr << "unusable bundle: " << error.localizedDescription().toStdString() << "\n";
        return 1;
    }
    curl_global_cleanup();
    return 0;
}
