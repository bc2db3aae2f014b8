/*
 * Tests greedy CTC decoding and alphabet loading. `scoresFor` builds a flat score list of `steps ×
 * classes`, with one chosen class peaking at each step. `decodeCtcGreedy` is expected to take the
 * best class per step and merge consecutive repeats. It drops index 0 as the blank, and reports
 * the mean score of the kept characters. `loadCtcAlphabet` is expected to give the blank, then
 * each line of the key file, then a space, whatever the line endings.
 */
#include "platform/linux/ocr/ctc_decoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace pilo::ppocr {
namespace {

// Index 0, the empty string, is the blank and index 4 is the space. This is the layout
// `loadCtcAlphabet` is expected to produce.
const QStringList kAlphabet{QString(), QStringLiteral("a"), QStringLiteral("b"),
                            QStringLiteral("中"), QStringLiteral(" ")};

// Scores whose best class per step is the given one, with probability `peak`.
std::vector<float> scoresFor(const std::vector<int>& best, float peak = 0.9f) {
    const auto classes = static_cast<size_t>(kAlphabet.size());
    // The probability left over is split among the other classes: with 5 classes and peak 0.9 each
    // gets 0.025, so every step sums to 1.
    std::vector<float> scores(best.size() * classes, (1 - peak) / (classes - 1));
    for (size_t step = 0; step < best.size(); ++step) {
        // Row-major layout: step `s`, class `k` is at `s × classes + k`.
        scores[step * classes + static_cast<size_t>(best[step])] = peak;
    }
    return scores;
}

struct CtcCase {
    const char* name;
    std::vector<int> best;
    QString text;
};

TEST(CtcDecoder, MergesRepeatsAndDropsBlanks) {
    const CtcCase cases[] = {
        {"repeat merged", {1, 1, 1}, QStringLiteral("a")},
        {"blank separates a doubled letter", {1, 1, 0, 1}, QStringLiteral("aa")},
        {"blanks around", {0, 0, 2, 0, 0}, QStringLiteral("b")},
        {"change without blank", {1, 2, 2, 3}, QStringLiteral("ab中")},
        {"space is a class", {1, 4, 4, 2}, QStringLiteral("a b")},
        {"only blanks", {0, 0, 0}, QString()},
        {"no steps", {}, QString()},
    };
    for (const auto& c : cases) {
        const auto scores = scoresFor(c.best);
        EXPECT_EQ(decodeCtcGreedy(scores, kAlphabet).text, c.text) << c.name;
    }
}

TEST(CtcDecoder, ConfidenceIsTheMeanOfTheKeptCharacters) {
    auto scores = scoresFor({1, 0, 2}, 0.9f);
    // The second character is less certain; the blank between them does not count.
    const auto classes = static_cast<size_t>(kAlphabet.size());
    // Step 2 keeps class 2 as its best at 0.5 against 0.3, so the text is unchanged. The
    // confidence becomes (0.9 + 0.5) / 2 = 0.7, and the blank at step 1 is not counted.
    scores[2 * classes + 2] = 0.5f;
    scores[2 * classes + 1] = 0.3f;

    const DecodedLine line = decodeCtcGreedy(scores, kAlphabet);

    EXPECT_EQ(line.text, QStringLiteral("ab"));
    EXPECT_NEAR(line.confidence, 0.7f, 1e-6);
    // With no kept characters the confidence is 0 rather than a division by zero.
    EXPECT_EQ(decodeCtcGreedy(scoresFor({0, 0}), kAlphabet).confidence, 0.0f);
}

TEST(CtcDecoder, AlphabetIsBlankKeysThenSpace) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"trailing line break", "甲\n乙\n"},
        {"no trailing line break", "甲\n乙"},
        {"CRLF", "甲\r\n乙\r\n"},
    };
    // The same two keys must come out for all three line endings, with no empty entry from a
    // trailing break and no stray carriage return.
    for (const auto& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(loadCtcAlphabet(path), (QStringList{QString(), QStringLiteral("甲"),
                                                      QStringLiteral("乙"), QStringLiteral(" ")}))
            << c.name;
    }
    // A missing key file gives an empty alphabet rather than an error.
    EXPECT_TRUE(loadCtcAlphabet(folder.filePath(QStringLiteral("absent"))).isEmpty());
}

}  // namespace
}  // namespace pilo::ppocr
