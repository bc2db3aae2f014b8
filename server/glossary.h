#pragma once

#include <QString>

#include <optional>

namespace pilo::server {

enum class Direction { ZhToEn, EnToZh };

// "zh_to_en" / "en_to_zh"; anything else has no direction.
std::optional<Direction> parseDirection(const QString& name);

// A tiny deterministic word-for-word glossary standing in for real translation, so that the
// app and the tests see stable, recognisable answers. Guarantees the tests rely on:
//   zh_to_en: "你好" -> "hello", "你好世界" -> "hello world", "谢谢" -> "thank you",
//             "你好，世界！" -> "hello, world!", "今天天气很好。" -> "today weather very good."
//   en_to_zh: "hello" -> "你好", "Hello world" -> "你好世界", "good morning" -> "早上好",
//             "Thank you." -> "谢谢。"
//   Text without a known word comes back unchanged; line breaks and surrounding whitespace
//   are kept; non-blank input never yields a blank answer.
QString translate(const QString& text, Direction direction);

}  // namespace pilo::server
