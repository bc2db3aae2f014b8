// How a line the engine read is set back into written Chinese.
#include "platform/linux/ocr/ocr_text.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

// Spaces between two Chinese characters or beside full-width punctuation are dropped, a space
// between Chinese and Latin text or digits stays, and outer whitespace with the trailing newline
// is trimmed.
TEST(TidyRecognizedLine, SpacesGoBetweenChineseAndBesideFullWidthPunctuationOnly) {
    const struct {
        const char* read;
        const char* written;
    } cases[] = {
        {"截 图 翻 译", "截图翻译"},
        {"  你 好 ， 世 界 ！ \n", "你好，世界！"},
        {"使 用 Qt 框 架", "使用 Qt 框架"},
        {"Open the settings window", "Open the settings window"},
        {"他 说 “ 好 ” 。", "他说“好”。"},
        {"版本 ： 1.2", "版本：1.2"},
        {"（ 可 选 ） Enter", "（可选）Enter"},
        {"3 个 文件", "3 个文件"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The raw input is streamed into the failure message to name the failing case.
        EXPECT_EQ(tidyRecognizedLine(QString::fromUtf8(c.read)), QString::fromUtf8(c.written))
            << c.read;
    }
}

}  // namespace
}  // namespace pilo
