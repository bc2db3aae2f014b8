// Preloaded into a test's child process: every fsync and fdatasync is written, as the path of the
// descriptor, to the file PILO_SYNC_LOG names, then passed on.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void logSync(int fd) {
    const char* log = std::getenv("PILO_SYNC_LOG");
    if (log == nullptr) return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0) return;
    path[length] = '\n';
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(out, path, static_cast<size_t>(length) + 1);
    ::close(out);
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    logSync(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    logSync(fd);
    return real(fd);
}
