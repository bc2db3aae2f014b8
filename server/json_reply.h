#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <string>

namespace pilo::server {

std::string compactJson(const QJsonObject& object);

// A JSON text of exactly `size` bytes: the answer padded when it fits, else the closest thing
// to an object that does.
std::string paddedJson(QJsonObject answer, size_t size);

void replyJson(httplib::Response& response, int status, const QJsonObject& object);

// {"message": text}, the shape the app shows to the user.
void replyMessage(httplib::Response& response, int status, const QString& message);

}  // namespace pilo::server
