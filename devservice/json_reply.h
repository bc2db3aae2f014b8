#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <string>

namespace pilo::devservice {

std::string compactJson(const QJsonObject& object);

void replyJson(httplib::Response& response, int status, const QJsonObject& object);

// {"message": text}, the shape the app shows to the user.
void replyMessage(httplib::Response& response, int status, const QString& message);

}  // namespace pilo::devservice
