#pragma once

#include "server/glossary.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace pilo::server {

// The system prompt for one direction. In line mode the model gets a JSON array of `lineCount`
// strings and must answer {"lines": [...]} with exactly as many.
QString systemPrompt(Direction direction, std::optional<qsizetype> lineCount = std::nullopt);

struct ChatSettings {
    QString model;
    double temperature = 0.2;
    bool structuredOutput = true;  // send response_format with a JSON schema in line mode
};

// The chat-completions request body for one text, or for all lines at once.
QJsonObject chatRequest(const ChatSettings& settings, Direction direction, const QString& text);
QJsonObject chatLinesRequest(const ChatSettings& settings, Direction direction,
                             const QStringList& lines);

// choices[0].message.content of a chat-completions answer; nullopt when absent.
std::optional<QString> chatContent(const QByteArray& answer);
// error.message of an OpenAI-style error body, for the log; empty when absent.
QString chatErrorMessage(const QByteArray& answer);

// Removes what models add around a translation: reasoning blocks, code fences, a leading
// "Translation:" label and quotes that the source did not have.
QString stripWrappers(const QString& answer, const QString& source);

// The lines of a line-mode answer ({"lines": [...]} or a bare array, possibly fenced) when it
// holds exactly `count` strings, none blank where its source line is not.
std::optional<QStringList> parseLines(const QString& content, const QStringList& sources);

}  // namespace pilo::server
