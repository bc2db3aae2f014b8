// The update plan the apply mode reads and the start marker beside it: every input decodes or
// fails with the decoding error, and what decodes is written back to the same value (when its
// texts can be written at all).
#include "platform/error.h"
#include "update/native_update_plan.h"

#include <QByteArray>

#include <cstdint>

namespace {

// Text that UTF-8 can carry: what staging writes always is (file names come from the file
// system), while a plan from elsewhere may hold lone surrogates, which no writer keeps.
bool writable(const QString& text) {
    return QString::fromUtf8(text.toUtf8()) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const pilo::NativeUpdatePlan plan = pilo::NativeUpdatePlan::decode(input);
        for (const QString& path : {plan.destination, plan.staged, plan.backup}) {
            if (!path.startsWith(QLatin1Char('/'))) __builtin_trap();
        }
        const bool staged = writable(plan.version) && writable(plan.arch) &&
                            writable(plan.destination) && writable(plan.staged) &&
                            writable(plan.backup) && writable(plan.token);
        if (staged && !(pilo::NativeUpdatePlan::decode(plan.encode()) == plan)) __builtin_trap();
    } catch (const pilo::Error&) {
    }
    try {
        const auto marker = pilo::NativeUpdateStartMarker::decode(input);
        if (writable(marker.version) && writable(marker.token)) {
            const auto again = pilo::NativeUpdateStartMarker::decode(marker.encode());
            if (again.version != marker.version || again.token != marker.token) __builtin_trap();
        }
    } catch (const pilo::Error&) {
    }
    return 0;
}
