#include "update/update_session.h"

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "update/native_update_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace pilo {

namespace {

const QString kPlanArgument = QStringLiteral("--pilo-update-plan");

QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
}

}  // namespace

QString UpdateSession::path(const QString& supportFolder) {
    return QDir(supportFolder).filePath(QStringLiteral("update-session.json"));
}

void UpdateSession::write(const QString& path) const {
    const QByteArray json = QJsonDocument(QJsonObject{{"source", source}, {"output", output}})
                                .toJson(QJsonDocument::Compact);
    writeFileAtomically(path, json);
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                    QStringLiteral("无法设置文件“%1”的权限。").arg(QFileInfo(path).fileName()));
    }
}

std::optional<UpdateSession> UpdateSession::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decode(file.readAll());
}

std::optional<UpdateSession> UpdateSession::decode(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return std::nullopt;
    }
    return UpdateSession{object.value("source").toString(), object.value("output").toString()};
}

QString UpdateSession::launchPlan(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(kPlanArgument);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

std::optional<UpdateSession> UpdateSession::restoreAtLaunch(const QStringList& arguments,
                                                            const QString& sessionPath,
                                                            const QString& bundlePath,
                                                            const QString& version) {
    std::optional<UpdateSession> session = read(sessionPath);
    // The file goes once its text is back in an editor, except in a new version that could not
    // confirm its start: the apply mode rolls back, and the old version needs the text then.
    bool keep = false;
    const QString planPath = launchPlan(arguments);
    if (!planPath.isEmpty()) {
        keep = true;
        try {
            const NativeUpdatePlan plan = NativeUpdatePlan::read(planPath);
            // A rolled-back old version is started with the same argument: it gets the text
            // back but must not confirm a start that was not its own.
            if (plan.version == version && resolved(plan.destination) == resolved(bundlePath)) {
                writeFileAtomically(NativeUpdatePlan::startMarkerPath(planPath),
                                    NativeUpdateStartMarker{plan.version, plan.token}.encode());
            }
            keep = false;
        } catch (const std::exception&) {
            // Unconfirmed, the apply mode rolls back: the safe outcome of a plan it cannot read.
        }
    }
    if (session && !keep) QFile::remove(sessionPath);
    return session;
}

}  // namespace pilo
