/*
 * Checks the request validation helpers. One set of cases decides which Authorization headers
 * isWellFormedAuthorization accepts; the others cover which JSON bodies parseTranslationBody
 * accepts, in plain text mode and in lines mode.
 */
#include "server/request_check.h"

#include <gtest/gtest.h>

#include <string>

namespace pilo::server {
namespace {

TEST(RequestCheckTest, AcceptsOnlyBearerTokensOfTheServiceShape) {
    // The token must be exactly 43 characters after "Bearer ". "AZaz09_-" plus 35 x's is 43 and
    // passes, showing that letters, digits, '_' and '-' are allowed. One character short, one
    // long, or ending in '+' or '=' all fail, as do another scheme, a bare token and an empty
    // header.
    const std::string valid(43, 'a');
    const struct {
        std::string header;
        bool accepted;
    } cases[] = {
        {"Bearer " + valid, true},
        {"Bearer AZaz09_-" + std::string(35, 'x'), true},
        {"Bearer " + valid.substr(1), false},
        {"Bearer " + valid + "a", false},
        {"Bearer " + valid.substr(1) + "+", false},
        {"Bearer " + valid.substr(1) + "=", false},
        {"Basic " + valid, false},
        {valid, false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWellFormedAuthorization(c.header), c.accepted) << c.header;
    }
}

TEST(RequestCheckTest, ParsesTextAndLineModes) {
    const auto text = parseTranslationBody(R"({"text":"hello","direction":"en_to_zh"})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "hello");
    EXPECT_EQ(text->direction, Direction::EnToZh);
    // With no "lines" key the body is in text mode, so the optional lines field stays empty.
    EXPECT_FALSE(text->lines);

    const auto lines =
        parseTranslationBody(R"({"text":"a\nb","direction":"zh_to_en","lines":["a","b"]})");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->direction, Direction::ZhToEn);
    EXPECT_EQ(lines->lines, QStringList({"a", "b"}));
    // translateInput carries the parsed line list through unchanged.
    EXPECT_EQ(translateInput(*lines).lines, QStringList({"a", "b"}));
}

TEST(RequestCheckTest, RefusesMalformedBodies) {
    // Refused: empty or non-JSON input, a non-object, a non-string text, a missing, unknown or
    // null direction, "lines" that is not an array or holds a non-string, and any extra key.
    const char* bodies[] = {
        "",
        "not json",
        R"(["text"])",
        R"({"text":1,"direction":"zh_to_en"})",
        R"({"text":"a"})",
        R"({"text":"a","direction":"zh_to_fr"})",
        R"({"text":"a","direction":null})",
        R"({"text":"a","direction":"zh_to_en","lines":"a"})",
        R"({"text":"a","direction":"zh_to_en","lines":["a",2]})",
        R"({"text":"a","direction":"zh_to_en","extra":true})",
    };
    for (const char* body : bodies) EXPECT_FALSE(parseTranslationBody(body)) << body;
}

}  // namespace
}  // namespace pilo::server
