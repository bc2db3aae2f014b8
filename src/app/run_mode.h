#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pilo {

// What the process runs, decided from the arguments after the executable path.
struct RunMode {
    enum class Kind { interactive, applyUpdate };
    Kind kind = Kind::interactive;
    QString planPath;  // applyUpdate: taken as a file path, never a URL
};

// The first "--apply-update" decides: with an argument after it, the apply mode runs on that
// path; as the last argument it is ignored.
RunMode runModeForArguments(const QStringList& arguments);

// The argument after the first "--smoke-text", if any.
std::optional<QString> smokeTextArgument(const QStringList& arguments);

}  // namespace pilo
