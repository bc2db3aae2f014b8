/*
 * Helpers that serialize a QJsonObject as compact JSON and set it on an httplib response with a
 * status and the application/json type; replyMessage builds its object and goes through replyJson.
 */
#include "devservice/json_reply.h"

#include <QJsonDocument>

namespace pilo::devservice {

std::string compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void replyJson(httplib::Response& response, int status, const QJsonObject& object) {
    response.status = status;
    response.set_content(compactJson(object), "application/json");
}

void replyMessage(httplib::Response& response, int status, const QString& message) {
    replyJson(response, status, QJsonObject{{"message", message}});
}

}  // namespace pilo::devservice
