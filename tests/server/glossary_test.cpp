/*
 * Checks glossary translation in both directions against a table. Each case gives a direction, a
 * UTF-8 input and the exact expected output, and the case's name becomes the test's name.
 */
#include "server/glossary.h"

#include <gtest/gtest.h>

namespace pilo::server {
namespace {

struct GlossaryCase {
    const char* name;
    Direction direction;
    const char* input;
    const char* expected;
};

class GlossaryTest : public testing::TestWithParam<GlossaryCase> {};

TEST_P(GlossaryTest, Translates) {
    const GlossaryCase& c = GetParam();
    // Both sides go through fromUtf8 because the literals hold Chinese text. The comparison is
    // exact, so spaces, punctuation and line breaks all count.
    EXPECT_EQ(translate(QString::fromUtf8(c.input), c.direction), QString::fromUtf8(c.expected));
}

// The alias names the input language: zh cases feed Chinese text and expect English, en cases the
// reverse.
constexpr auto zh = Direction::ZhToEn;
constexpr auto en = Direction::EnToZh;

// The table shows that Chinese words come out joined by single spaces and the longest entry wins
// ("早上好" rather than a shorter prefix). Full-width punctuation maps to ASCII, and unknown Han
// characters and digits stay in place. In the English direction words run together with no spaces,
// and phrases never match across a line break, so "good\nmorning" becomes two separate words.
INSTANTIATE_TEST_SUITE_P(
    Examples, GlossaryTest,
    testing::Values(
        GlossaryCase{"ZhWord", zh, "你好", "hello"},
        GlossaryCase{"ZhWordsJoinedBySpace", zh, "你好世界", "hello world"},
        GlossaryCase{"ZhPhrase", zh, "谢谢", "thank you"},
        GlossaryCase{"ZhLongestMatchWins", zh, "早上好", "good morning"},
        GlossaryCase{"ZhPunctuation", zh, "你好，世界！", "hello, world!"},
        GlossaryCase{"ZhSentence", zh, "今天天气很好。", "today weather very good."},
        GlossaryCase{"ZhUnknownHanKeptBetweenWords", zh, "我是你的朋友", "I am you 的 friend"},
        GlossaryCase{"ZhDigitsPassThrough", zh, "我有3个苹果", "I have 3个 apple"},
        GlossaryCase{"ZhLineBreaksKept", zh, "你好\n\n谢谢\r\n", "hello\n\nthank you\r\n"},
        GlossaryCase{"ZhSurroundingSpaceKept", zh, "  你好  ", "  hello  "},
        GlossaryCase{"ZhNothingKnown", zh, "龘靐 abc", "龘靐 abc"},
        GlossaryCase{"EnWord", en, "hello", "你好"},
        GlossaryCase{"EnWordsRunTogether", en, "Hello world", "你好世界"},
        GlossaryCase{"EnPhrase", en, "good morning", "早上好"},
        GlossaryCase{"EnPhraseWithPunctuation", en, "Thank you.", "谢谢。"},
        GlossaryCase{"EnPunctuationAfterChinese", en, "Hello, world!", "你好，世界！"},
        GlossaryCase{"EnUnknownWordKept", en, "Hello, Bob.", "你好，Bob."},
        GlossaryCase{"EnLineBreaksKept", en, "I like apple\nGood night", "我喜欢苹果\n晚安"},
        GlossaryCase{"EnPhraseNotAcrossLines", en, "good\nmorning", "好\n早上"},
        GlossaryCase{"EnNothingKnown", en, "xyzzy plugh 2.5", "xyzzy plugh 2.5"},
        GlossaryCase{"EnChineseInputKept", en, "你好", "你好"}),
    [](const testing::TestParamInfo<GlossaryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pilo::server
