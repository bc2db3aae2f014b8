#pragma once

// The suite's file format: one small JSON object per application in the shared directory. What
// siblings write is outside data; the reader trusts nothing in it.

#include "suite/suite_snapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace pilo {

inline constexpr int kSuiteFileVersion = 1;
// Larger files are not read at all.
inline constexpr qint64 kSuiteFileSizeLimit = 4096;
// Older than this (ms), a sibling's file counts as gone: it stopped or crashed.
inline constexpr double kSuiteFreshness = 3500;
// Clocks may disagree a little; further in the future a file is not believed.
inline constexpr double kSuiteFutureTolerance = 1000;
// A sibling's handle is no larger than this on either side.
inline constexpr double kSuiteMaxHandleSide = 256;

// 1 to 40 lower-case letters, digits and hyphens, starting with a letter, then ".json".
bool isSuitePeerFileName(QStringView name);

// A sibling's file that passed every check. Rectangles in suite coordinates.
struct SuitePeerFile {
    QString id;
    QString session;
    double updatedAt = 0;
    SuiteSnapshot snapshot;
    // The optional signals, as found: only the partner's are acted on.
    std::optional<QString> pulse;
    std::optional<double> pulseAt;
    std::optional<double> activeAt;
};

// Reads a file named `fileId` + ".json" at `now` (ms since 1970). None for anything that is not
// a valid, fresh file of that id.
std::optional<SuitePeerFile> parseSuitePeerFile(const QByteArray& data, QStringView fileId,
                                                double now);
// The same without the freshness check, which depends on the time of reading.
std::optional<SuitePeerFile> parseSuitePeerFileContents(const QByteArray& data, QStringView fileId);
// Written recently enough, and not too far ahead of `now`.
bool isFreshSuiteFile(double updatedAt, double now);

// What an application of the suite writes (this one unless told otherwise); `snapshot` already
// in suite coordinates.
struct SuiteOwnFile {
    QString id = kSuiteOwnId;
    SuiteSnapshot snapshot;
    QString session;
    qint64 pid = 0;
    double updatedAt = 0;
    QString pulse;
    double pulseAt = 0;
    double activeAt = 0;
};

// Compact JSON.
QByteArray suiteFileContents(const SuiteOwnFile& file);

// The bytes of a regular file in the folder given by its descriptor (or a path when -1), at
// most the size limit; none when it is missing, not a plain file, a link, too large or
// unreadable. Never blocks on a pipe or device put there instead.
std::optional<QByteArray> readSuiteFile(int folder, const QByteArray& name);

}  // namespace pilo
