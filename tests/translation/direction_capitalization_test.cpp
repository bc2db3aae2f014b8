#include "translation/capitalization_style.h"
#include "translation/translation_direction.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

struct DirectionCase {
    const char* text;
    TranslationDirection expected;
};

TEST(TranslationDirection, DetectsFromHanAndEnglishWordCounts) {
    const DirectionCase cases[] = {
        {"", TranslationDirection::zhToEn},
        {"Hello", TranslationDirection::enToZh},
        {"你好 world", TranslationDirection::zhToEn},  // 2 Han, 1 word: ties go to Chinese
        {"你 world", TranslationDirection::enToZh},
        {"123 456", TranslationDirection::zhToEn},
        {"café", TranslationDirection::enToZh},
        {"ÉÈ", TranslationDirection::zhToEn},             // letters but no ASCII letter: no word
        {"Hello世界", TranslationDirection::zhToEn},      // one word, 2 Han
        {"Hello世界 foo", TranslationDirection::enToZh},  // two words, 2 Han
        {"abc123def 你好你好", TranslationDirection::zhToEn},  // 2 words, 4 Han
        {"abc123def 你好你", TranslationDirection::enToZh},    // 2 words, 3 Han
        {"こんにちは hello", TranslationDirection::enToZh},    // kana is not Han
        {"㐀 a", TranslationDirection::enToZh},                // U+3400 counts once
        {"㐀豈 a", TranslationDirection::zhToEn},              // U+3400 and U+F900 both count
        {"，。！ hi", TranslationDirection::enToZh},  // full-width punctuation does not count
        {"naïve", TranslationDirection::enToZh},
        {"e\u0301t\u00e9", TranslationDirection::enToZh},  // combining mark stays inside the word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translationDirection(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(TranslationDirection, RawValuesRoundTripAndRejectOthers) {
    EXPECT_EQ(rawValue(TranslationDirection::zhToEn), "zh_to_en");
    EXPECT_EQ(rawValue(TranslationDirection::enToZh), "en_to_zh");
    EXPECT_EQ(translationDirectionFromRaw("en_to_zh"), TranslationDirection::enToZh);
    EXPECT_EQ(translationDirectionFromRaw("EN_TO_ZH"), std::nullopt);
    EXPECT_EQ(translationDirectionFromRaw(""), std::nullopt);
}

struct CapitalizationCase {
    CapitalizationStyle style;
    const char* text;
    const char* expected;
};

TEST(Capitalization, ChangesOnlyTheFirstLetterOfTheWholeText) {
    using S = CapitalizationStyle;
    const CapitalizationCase cases[] = {
        {S::unchanged, "hello", "hello"},
        {S::upperFirst, "  hello world", "  Hello world"},
        {S::upperFirst, "1. apple", "1. Apple"},
        {S::upperFirst, "你好 apple", "你好 apple"},
        {S::upperFirst, "ßig", "SSig"},
        {S::upperFirst, "123 !?", "123 !?"},
        {S::upperFirst, "", ""},
        {S::lowerFirst, "\xf0\x90\x90\x80x", "\xf0\x90\x90\xa8x"},  // a letter outside the BMP
        {S::upperFirst, "éa", "Éa"},
        {S::lowerFirst, "Hello\nWorld", "hello\nWorld"},
        {S::lowerFirst, "ÀB", "àB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applyCapitalization(QString::fromUtf8(c.text), c.style),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(Capitalization, StoredRawValuesAndLabels) {
    EXPECT_EQ(capitalizationStyleFromRaw("upperFirst"), CapitalizationStyle::upperFirst);
    EXPECT_EQ(capitalizationStyleFromRaw("lowerFirst"), CapitalizationStyle::lowerFirst);
    EXPECT_EQ(capitalizationStyleFromRaw("UpperFirst"), CapitalizationStyle::unchanged);
    EXPECT_EQ(capitalizationStyleFromRaw("bogus"), CapitalizationStyle::unchanged);
    EXPECT_EQ(rawValue(CapitalizationStyle::lowerFirst), "lowerFirst");
    EXPECT_EQ(capitalizationLabel(CapitalizationStyle::unchanged),
              QString::fromUtf8("首字母保持原样"));
    EXPECT_EQ(capitalizationLabel(CapitalizationStyle::upperFirst),
              QString::fromUtf8("首字母大写"));
    EXPECT_EQ(capitalizationLabel(CapitalizationStyle::lowerFirst),
              QString::fromUtf8("首字母小写"));
}

}  // namespace
}  // namespace pilo
