// The session file an update carries the user's text in over the restart.
#include "update/update_session.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto session = pilo::UpdateSession::decode(input);
    // Only a JSON object can hold a session, and its text is at most what the file held.
    if (session &&
        (!input.contains('{') || session->source.size() + session->output.size() > input.size()))
        __builtin_trap();
    return 0;
}
