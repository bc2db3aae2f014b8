#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace pilo::ppocr {

struct DecodedLine {
    QString text;
    float confidence = 0;  // mean probability of the kept characters; 0 when none was kept
};

// Greedy CTC decoding of one line: the best class per step, with repeats merged and blanks
// (class 0) dropped. scores holds steps × alphabet.size() probabilities, step by step;
// alphabet[0] stands for the blank.
DecodedLine decodeCtcGreedy(std::span<const float> scores, const QStringList& alphabet);

// The recognition model's classes: the blank, the key list's characters in file order, then
// the space. Empty when the file cannot be read or holds no key.
QStringList loadCtcAlphabet(const QString& keyListPath);

}  // namespace pilo::ppocr
