// The bundle trust resources: the input is the configuration JSON and the PEM text, split at
// the first NUL byte. Every input must build a trust or fail with an error, never crash.
#include "platform/error.h"
#include "service/server_trust.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray config = split < 0 ? input : input.left(split);
    const QByteArray pem = split < 0 ? QByteArray() : input.mid(split + 1);
    try {
        const auto trust = pilo::ServerTrust::fromResources(config, pem);
        if (trust.origin().scheme() != QLatin1String("https") || trust.certificateDer().isEmpty()) {
            __builtin_trap();
        }
    } catch (const pilo::Error&) {
    }
    return 0;
}
