/*
 * Scans the arguments for the first occurrence of a flag and takes the argument right after it; a
 * flag in last position counts as absent.
 */
#include "app/run_mode.h"

namespace pilo {

RunMode runModeForArguments(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--apply-update"));
    if (at < 0 || at + 1 >= arguments.size()) return {};
    return {RunMode::Kind::applyUpdate, arguments.at(at + 1)};
}

std::optional<QString> smokeTextArgument(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--smoke-text"));
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

}  // namespace pilo
