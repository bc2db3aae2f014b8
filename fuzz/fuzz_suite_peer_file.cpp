// Feeds arbitrary bytes to the suite's peer-file reader as a sibling's file, then arranges a
// handle against whatever it accepted: nothing a sibling writes may crash or hang the reader,
// and what it accepts must hold to the file rules.
#include "suite/suite_arrangement.h"
#include "suite/suite_file.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr double kNow = 1.7868e12;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<pilo::SuitePeerFile> file = pilo::parseSuitePeerFile(bytes, u"notes", kNow);
    if (!file) return 0;
    const pilo::SuiteSnapshot& s = file->snapshot;
    if (file->id != QLatin1String("notes") || size > pilo::kSuiteFileSizeLimit) __builtin_trap();
    if (!(s.bounds.width() > 0 && s.bounds.width() <= 256 && s.bounds.height() > 0 &&
          s.bounds.height() <= 256 && std::isfinite(s.bounds.minX()) &&
          std::isfinite(s.bounds.minY())))
        __builtin_trap();
    if (!(s.area.width() > 0 && s.area.height() > 0)) __builtin_trap();

    const pilo::SuitePeer peers[] = {{file->id, s}, {QStringLiteral("pad"), s}};
    for (const bool passive : {false, true}) {
        const std::optional<pilo::SuiteTarget> target =
            pilo::suiteArrangement(pilo::Rect(0, 390, 26, 64), s.area, peers, false, passive);
        // A target is always a whole handle inside the sibling's screen.
        if (target && !s.area.contains(target->bounds)) __builtin_trap();
    }
    return 0;
}
