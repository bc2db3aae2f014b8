// The body of a translation request to pilo-server: every body is refused or accepted with the
// shape the route relies on, and an accepted one translates with one line out per line in.
#include "server/request_check.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto input = pilo::server::parseTranslationBody(body);
    if (!input) return 0;
    const pilo::server::TranslationOutput output = pilo::server::translateInput(*input);
    if (input->lines.has_value() != output.lines.has_value()) __builtin_trap();
    if (input->lines && input->lines->size() != output.lines->size()) __builtin_trap();
    return 0;
}
