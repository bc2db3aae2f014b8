/*
 * Turns the recognition network's per-step class probabilities into text, and loads the list of
 * classes that the network's outputs index.
 */
#include "platform/linux/ocr/ctc_decoder.h"

#include <QFile>

#include <algorithm>

namespace pilo::ppocr {

DecodedLine decodeCtcGreedy(std::span<const float> scores, const QStringList& alphabet) {
    const auto classes = static_cast<size_t>(alphabet.size());
    DecodedLine line;
    if (classes == 0) return line;
    // Trailing values short of a full row are ignored; e.g. 100 scores over 6 classes give 16
    // steps.
    const size_t steps = scores.size() / classes;
    size_t previous = 0;
    double confidenceSum = 0;
    int kept = 0;
    for (size_t step = 0; step < steps; ++step) {
        const auto row = scores.subspan(step * classes, classes);
        const auto best =
            static_cast<size_t>(std::max_element(row.begin(), row.end()) - row.begin());
        // A class repeated on consecutive steps counts once, but a blank between two equal classes
        // lets the second through: classes 5,5,0,5 decode to two characters.
        if (best != 0 && best != previous) {
            line.text += alphabet[static_cast<qsizetype>(best)];
            confidenceSum += row[best];
            ++kept;
        }
        previous = best;
    }
    if (kept > 0) line.confidence = static_cast<float>(confidenceSum / kept);
    return line;
}

QStringList loadCtcAlphabet(const QString& keyListPath) {
    QFile file(keyListPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList keys = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& key : keys) {
        if (key.endsWith(QLatin1Char('\r'))) key.chop(1);
    }
    // The file ends with a line break; that is no key.
    while (!keys.isEmpty() && keys.last().isEmpty()) keys.removeLast();
    if (keys.isEmpty()) return {};
    // Index 0 is the empty blank, so key n of the file becomes class n+1.
    QStringList alphabet{QString()};
    alphabet += keys;
    alphabet += QStringLiteral(" ");
    return alphabet;
}

}  // namespace pilo::ppocr
