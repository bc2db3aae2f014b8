/*
 * Converts an update plan and the new version's start marker to and from compact JSON, and reads
 * and writes the plan file. Paths travel as file URLs and byte fields as Base64. decode checks
 * each field's presence and type and throws the decoding error at the first fault, so a plan
 * either comes back whole or not at all. The marker paths and the lock name are fixed, so staging,
 * the apply mode and the launch clean-up find the same files.
 */
#include "update/native_update_plan.h"

#include "platform/atomic_file.h"
#include "platform/base64.h"
#include "platform/file_texts.h"
#include "update/json_decoding.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <limits>

namespace pilo {

namespace {

using namespace json;

// toEncoded percent-encodes characters a URL cannot hold, so a path with spaces or non-ASCII
// letters comes back unchanged through localPath.
QString fileUrl(const QString& path) {
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

// Only an absolute local file URL names a path the apply mode may touch.
QString localPath(const QJsonObject& object, const QString& key) {
    const QUrl url = QUrl(requiredString(object, key), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) throw decodingError();
    const QString path = url.toLocalFile();
    // Qt counts a path that starts with ":" (one of its resources) as absolute too; to the file
    // system it is relative to wherever the apply mode runs.
    if (!path.startsWith(QLatin1Char('/'))) throw decodingError();
    return path;
}

QByteArray bytes(const QJsonObject& object, const QString& key) {
    const std::optional<QByteArray> decoded = strictBase64Decode(requiredString(object, key));
    if (!decoded) throw decodingError();
    return *decoded;
}

}  // namespace

QByteArray NativeUpdatePlan::encode() const {
    const QJsonObject object{
        {"parentPID", parentPID},
        {"version", version},
        {"arch", arch},
        {"destination", fileUrl(destination)},
        {"staged", fileUrl(staged)},
        {"backup", fileUrl(backup)},
        {"envelope", QString::fromLatin1(envelope.toBase64())},
        {"publicKey", QString::fromLatin1(publicKey.toBase64())},
        {"token", token},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

NativeUpdatePlan NativeUpdatePlan::decode(const QByteArray& json) {
    const QJsonObject object = decodeObject(json);
    const qint64 pid = requiredInteger(object, QStringLiteral("parentPID"));
    // The JSON number is range-checked before narrowing, so a value such as 2147483648 fails
    // instead of wrapping to a negative process id.
    if (pid < std::numeric_limits<qint32>::min() || pid > std::numeric_limits<qint32>::max()) {
        throw decodingError();
    }
    NativeUpdatePlan plan;
    plan.parentPID = static_cast<qint32>(pid);
    plan.version = requiredString(object, QStringLiteral("version"));
    plan.arch = requiredString(object, QStringLiteral("arch"));
    plan.destination = localPath(object, QStringLiteral("destination"));
    plan.staged = localPath(object, QStringLiteral("staged"));
    plan.backup = localPath(object, QStringLiteral("backup"));
    plan.envelope = bytes(object, QStringLiteral("envelope"));
    plan.publicKey = bytes(object, QStringLiteral("publicKey"));
    plan.token = requiredString(object, QStringLiteral("token"));
    return plan;
}

void NativeUpdatePlan::write(const QString& planPath) const {
    writeFileAtomically(planPath, encode());
}

NativeUpdatePlan NativeUpdatePlan::read(const QString& planPath) {
    QFile file(planPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable file becomes an Error naming the path. Faults in the content
        // come from decode instead.
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 260,
                    file_texts::kCannotRead + QStringLiteral("“%1”。").arg(planPath));
    }
    return decode(file.readAll());
}

// For ".../apply-X/plan.json" this is ".../apply-X/plan.json.ready". The staging sweep leaves any
// apply folder whose plan has this marker alone.
QString NativeUpdatePlan::readyMarkerPath(const QString& planPath) {
    return planPath + QStringLiteral(".ready");
}

QString NativeUpdatePlan::startMarkerPath(const QString& planPath) {
    return planPath + QStringLiteral(".started");
}

QString NativeUpdatePlan::stagingLockName() {
    return QStringLiteral("staging.lock");
}

QByteArray NativeUpdateStartMarker::encode() const {
    return QJsonDocument(QJsonObject{{"version", version}, {"token", token}})
        .toJson(QJsonDocument::Compact);
}

NativeUpdateStartMarker NativeUpdateStartMarker::decode(const QByteArray& json) {
    const QJsonObject object = decodeObject(json);
    return {requiredString(object, QStringLiteral("version")),
            requiredString(object, QStringLiteral("token"))};
}

}  // namespace pilo
