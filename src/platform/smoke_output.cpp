/*
 * Holds the process-wide smoke-mode switch and writes diagnostic lines to standard output under
 * one mutex, so lines printed from several threads never interleave.
 */
#include "platform/smoke_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace pilo::smoke {

namespace {
// Atomic because enabled() may be read on any thread while setEnabled() writes it.
std::atomic<bool> smokeOn{false};
std::mutex outputMutex;
}  // namespace

bool argumentsEnableSmoke(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--smoke-text"));
}

void setEnabled(bool on) {
    smokeOn = on;
}
bool enabled() {
    return smokeOn;
}

void print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(outputMutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void printIfEnabled(const QString& line) {
    if (enabled()) print(line);
}

}  // namespace pilo::smoke
