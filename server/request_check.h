#pragma once

#include "server/glossary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace pilo::server {

// A translation request body that passed every check. Line mode is marked by `lines`.
struct TranslationInput {
    QString text;
    Direction direction = Direction::ZhToEn;
    std::optional<QStringList> lines;
};

// "Bearer " followed by exactly 43 characters of the URL-safe base64 alphabet; the service
// accepts any token of that shape.
bool isWellFormedAuthorization(std::string_view header);

// Accepts only a JSON object with a string "text", a known "direction" and, optionally, an
// array of strings "lines"; any other key makes the body malformed.
std::optional<TranslationInput> parseTranslationBody(const QByteArray& body);

struct TranslationOutput {
    QString text;
    std::optional<QStringList> lines;
};

TranslationOutput translateInput(const TranslationInput& input);

}  // namespace pilo::server
