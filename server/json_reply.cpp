/*
 * Serialises Qt JSON objects compactly for httplib responses. It also builds padded replies of an
 * exact byte length.
 */
#include "server/json_reply.h"

#include <QJsonDocument>

#include <string_view>

namespace pilo::server {

std::string compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The answer is first serialised with an empty "pad". Each 'x' then adds one byte: 30 bytes wanted
// as 40 gives ten. If the answer is too big, the fallbacks shrink: a pad-only object, then braces
// around spaces, then spaces alone.
std::string paddedJson(QJsonObject answer, size_t size) {
    answer.insert("pad", "");
    std::string json = compactJson(answer);
    if (json.size() <= size) {
        answer.insert("pad", QString(qsizetype(size - json.size()), u'x'));
        return compactJson(answer);
    }
    constexpr std::string_view padOnly = R"({"pad":""})";
    if (size >= padOnly.size())
        return R"({"pad":")" + std::string(size - padOnly.size(), 'x') + "\"}";
    if (size >= 2) return "{" + std::string(size - 2, ' ') + "}";
    return std::string(size, ' ');
}

void replyJson(httplib::Response& response, int status, const QJsonObject& object) {
    response.status = status;
    response.set_content(compactJson(object), "application/json");
}

void replyMessage(httplib::Response& response, int status, const QString& message) {
    replyJson(response, status, QJsonObject{{"message", message}});
}

}  // namespace pilo::server
