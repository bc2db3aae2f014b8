/*
 * Turns the suite's per-application JSON files into typed records and back, and reads them off
 * disk. readSuiteFile fetches at most the size limit from a regular file without following links.
 * parseSuitePeerFileContents then checks version, id, session, timestamp and rectangles, and any
 * bad required field rejects the whole file; parseSuitePeerFile also applies the freshness window.
 * suiteFileContents writes the keys the parser reads, plus a pid the parser ignores, and writes a
 * missing edge as null so it reads back as no edge.
 */
#include "suite/suite_file.h"

#include "platform/unique_fd.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>

namespace pilo {

namespace {

const QString kJsonExtension = QStringLiteral(".json");

// Only ASCII a to z; other Unicode lower-case letters are refused, so a valid name is plain ASCII.
bool isLowerLetter(QChar c) {
    return c >= QLatin1Char('a') && c <= QLatin1Char('z');
}

bool isNameCharacter(QChar c) {
    return isLowerLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('-');
}

// Anything that is not a JSON number is refused, and so are infinities and NaN, so callers only
// ever get finite values.
std::optional<double> finiteNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// All four keys must be finite numbers and both sides strictly positive:
// {"x":0,"y":0,"width":0,"height":10} is refused, while a negative x or y is accepted.
std::optional<Rect> rectangle(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto x = finiteNumber(object.value(QLatin1String("x")));
    const auto y = finiteNumber(object.value(QLatin1String("y")));
    const auto width = finiteNumber(object.value(QLatin1String("width")));
    const auto height = finiteNumber(object.value(QLatin1String("height")));
    if (!x || !y || !width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
    return Rect(*x, *y, *width, *height);
}

// Writes minX and minY as "x" and "y", the same keys rectangle() reads back.
QJsonObject rectangleObject(const Rect& rect) {
    return QJsonObject{{QStringLiteral("x"), rect.minX()},
                       {QStringLiteral("y"), rect.minY()},
                       {QStringLiteral("width"), rect.width()},
                       {QStringLiteral("height"), rect.height()}};
}

}  // namespace

// Example: "notes.json" passes; ".json" (empty base), "9a.json" (digit first), "Notes.json"
// (capital) and a 41-character base are refused.
bool isSuitePeerFileName(QStringView name) {
    if (!name.endsWith(kJsonExtension)) return false;
    const QStringView base = name.chopped(kJsonExtension.size());
    if (base.isEmpty() || base.size() > 40 || !isLowerLetter(base.front())) return false;
    for (const QChar c : base) {
        if (!isNameCharacter(c)) return false;
    }
    return true;
}

// Both limits are inclusive, in ms. With now 10000, updatedAt 6500 is fresh (3500 old) and 6499 is
// stale; 11000 is accepted and 11001 is too far ahead.
bool isFreshSuiteFile(double updatedAt, double now) {
    return now - updatedAt <= kSuiteFreshness && updatedAt <= now + kSuiteFutureTolerance;
}

std::optional<SuitePeerFile> parseSuitePeerFile(const QByteArray& data, QStringView fileId,
                                                double now) {
    std::optional<SuitePeerFile> file = parseSuitePeerFileContents(data, fileId);
    if (!file || !isFreshSuiteFile(file->updatedAt, now)) return std::nullopt;
    return file;
}

std::optional<SuitePeerFile> parseSuitePeerFileContents(const QByteArray& data,
                                                        QStringView fileId) {
    // The size is checked first, so an oversized input never reaches the JSON parser.
    if (data.size() > kSuiteFileSizeLimit) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();

    // JSON does not tell 1 from 1.0; a string "1" or any other number is refused.
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != kSuiteFileVersion) return std::nullopt;

    const QJsonValue id = object.value(QLatin1String("id"));
    // The id inside must equal the name the file was found under, so a file copied or renamed to
    // another sibling's name is refused.
    if (!id.isString() || id.toString() != fileId) return std::nullopt;
    const QJsonValue session = object.value(QLatin1String("session"));
    if (!session.isString()) return std::nullopt;

    const std::optional<double> updatedAt = finiteNumber(object.value(QLatin1String("updatedAt")));
    if (!updatedAt) return std::nullopt;

    const std::optional<Rect> bounds = rectangle(object.value(QLatin1String("bounds")));
    // Only the handle is capped at kSuiteMaxHandleSide per side; the area is not.
    if (!bounds || bounds->width() > kSuiteMaxHandleSide ||
        bounds->height() > kSuiteMaxHandleSide) {
        return std::nullopt;
    }
    const std::optional<Rect> area = rectangle(object.value(QLatin1String("area")));
    if (!area) return std::nullopt;

    std::optional<DockEdge> edge;
    const QJsonValue edgeValue = object.value(QLatin1String("edge"));
    // An absent edge, or one that is null or not a string, means no edge (the free icon); only an
    // unknown string rejects the whole file.
    if (edgeValue.isString()) {
        edge = dockEdgeFromRaw(edgeValue.toString());
        // A name this application does not know: the sibling means something else entirely.
        if (!edge) return std::nullopt;
    }

    SuitePeerFile file;
    file.id = id.toString();
    file.session = session.toString();
    file.updatedAt = *updatedAt;
    // Only a literal JSON true sets visible or dragging; a missing value, 1 or "true" all read as
    // false.
    file.snapshot = SuiteSnapshot{
        .bounds = *bounds,
        .area = *area,
        .edge = edge,
        .visible = object.value(QLatin1String("visible")) == QJsonValue(true),
        .dragging = object.value(QLatin1String("dragging")) == QJsonValue(true),
    };
    // An empty pulse string is kept here; checkPulse in the magnet ignores it.
    if (const QJsonValue pulse = object.value(QLatin1String("pulse")); pulse.isString()) {
        file.pulse = pulse.toString();
    }
    // These optional numbers become none when absent or not finite, without rejecting the file.
    file.pulseAt = finiteNumber(object.value(QLatin1String("pulseAt")));
    file.activeAt = finiteNumber(object.value(QLatin1String("activeAt")));
    return file;
}

// Every key is always written; pulse may be empty, and pulseAt and activeAt are 0 until set.
QByteArray suiteFileContents(const SuiteOwnFile& file) {
    const SuiteSnapshot& s = file.snapshot;
    const QJsonObject object{
        {QStringLiteral("version"), kSuiteFileVersion},
        {QStringLiteral("id"), file.id},
        {QStringLiteral("session"), file.session},
        {QStringLiteral("pid"), file.pid},
        {QStringLiteral("updatedAt"), file.updatedAt},
        {QStringLiteral("pulse"), file.pulse},
        {QStringLiteral("pulseAt"), file.pulseAt},
        {QStringLiteral("activeAt"), file.activeAt},
        {QStringLiteral("bounds"), rectangleObject(s.bounds)},
        {QStringLiteral("area"), rectangleObject(s.area)},
        {QStringLiteral("edge"), s.edge ? QJsonValue(rawValue(*s.edge)) : QJsonValue()},
        {QStringLiteral("visible"), s.visible},
        {QStringLiteral("dragging"), s.dragging},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> readSuiteFile(int folder, const QByteArray& name) {
    // No links (a sibling's name could point anywhere), and no waiting on a pipe put there.
    const UniqueFd file(::openat(folder < 0 ? AT_FDCWD : folder, name.constData(),
                                 O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file) return std::nullopt;
    struct stat info {};
    // fstat on the open descriptor checks the file that was actually opened, not whatever the name
    // points to by now.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kSuiteFileSizeLimit) {
        return std::nullopt;
    }
    // One byte more than allowed tells a file that grew since fstat. A plain file gives what
    // it has in one read; once the size fstat saw has arrived there is no need to ask again.
    char buffer[kSuiteFileSizeLimit + 1];
    // expected is the size fstat saw; the loop stops once that many bytes are in rather than
    // issuing another read.
    const qsizetype expected = static_cast<qsizetype>(info.st_size);
    qsizetype length = 0;
    // Example: fstat sees 100 bytes but the file has grown to 5000; the first read fills all 4097
    // bytes of the buffer, passes the 100 expected, and the check after the loop refuses the
    // result.
    while (length < static_cast<qsizetype>(sizeof buffer)) {
        const ssize_t n = ::read(file.get(), buffer + length, sizeof buffer - length);
        if (n < 0) {
            // A read interrupted by a signal is retried, not treated as a failure.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        length += n;
        if (length >= expected) break;
    }
    // More bytes than the limit means the file grew past it; a file that shrank since fstat is
    // returned with what was read.
    if (length > kSuiteFileSizeLimit) return std::nullopt;
    return QByteArray(buffer, length);
}

}  // namespace pilo
