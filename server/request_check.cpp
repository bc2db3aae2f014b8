/*
 * Checks authorization headers and translation request bodies, then runs an accepted body through
 * the glossary. parseTranslationBody turns a JSON body into a TranslationInput, which
 * translateInput turns into either one translated text or a list of translated lines.
 */
#include "server/request_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace pilo::server {

bool isWellFormedAuthorization(std::string_view header) {
    constexpr std::string_view scheme = "Bearer ";
    // The scheme is case-sensitive, with exactly one space. Any trailing whitespace makes the
    // token length wrong.
    if (!header.starts_with(scheme)) return false;
    const std::string_view token = header.substr(scheme.size());
    return token.size() == 43 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

std::optional<TranslationInput> parseTranslationBody(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // One unknown key rejects the whole body, even if everything else is valid.
    for (const QString& key : object.keys()) {
        if (key != u"text" && key != u"direction" && key != u"lines") return std::nullopt;
    }

    const QJsonValue text = object.value(u"text");
    const QJsonValue directionName = object.value(u"direction");
    if (!text.isString() || !directionName.isString()) return std::nullopt;
    const auto direction = parseDirection(directionName.toString());
    if (!direction) return std::nullopt;

    // "text" must be a string even in line mode, where it is not translated.
    TranslationInput input{text.toString(), *direction, std::nullopt};
    if (object.contains(u"lines")) {
        const QJsonValue lines = object.value(u"lines");
        if (!lines.isArray()) return std::nullopt;
        QStringList list;
        for (const QJsonValue& line : lines.toArray()) {
            // A single non-string element rejects the request. An empty array still selects line
            // mode, with no lines.
            if (!line.isString()) return std::nullopt;
            list.append(line.toString());
        }
        input.lines = list;
    }
    return input;
}

TranslationOutput translateInput(const TranslationInput& input) {
    TranslationOutput output;
    // Each line is translated on its own, so no phrase spans two lines. In line mode output.text
    // stays empty.
    if (input.lines) {
        QStringList lines;
        for (const QString& line : *input.lines) lines.append(translate(line, input.direction));
        output.lines = lines;
    } else {
        output.text = translate(input.text, input.direction);
    }
    return output;
}

}  // namespace pilo::server
