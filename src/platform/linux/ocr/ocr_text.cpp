/*
 * Removes the spaces an OCR engine puts between Chinese characters while keeping the spaces
 * between Latin words. It works on UCS-4 code points, so a character outside the BMP counts as
 * one.
 */
#include "platform/linux/ocr/ocr_text.h"

#include <QChar>
#include <QList>

#include <string>

namespace pilo {

namespace {

// CJK symbols and punctuation, and the full-width forms (，！？：；（）…).
bool isFullWidthPunctuation(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF65);
}

// Marks that Chinese text sets without spaces around them, though they are not full width.
bool isChinesePunctuation(char32_t c) {
    return isFullWidthPunctuation(c) || c == 0x2014 || c == 0x2026 || c == 0x2018 || c == 0x2019 ||
           c == 0x201C || c == 0x201D || c == 0x00B7;
}

bool isHan(char32_t c) {
    return QChar::script(c) == QChar::Script_Han;
}

bool isChinese(char32_t c) {
    return isHan(c) || isChinesePunctuation(c);
}

bool isSpace(char32_t c) {
    return c == U' ' || c == 0x3000 || c == U'\t';
}

}  // namespace

QString tidyRecognizedLine(const QString& line) {
    const QList<uint> in = line.trimmed().toUcs4();
    std::u32string out;
    out.reserve(std::size_t(in.size()));
    for (qsizetype i = 0; i < in.size();) {
        if (!isSpace(in[i])) {
            out.push_back(in[i++]);
            continue;
        }
        // A whole run of spaces is kept or dropped as one, judged by the characters on either
        // side.
        qsizetype end = i;
        while (end < in.size() && isSpace(in[end])) ++end;
        const char32_t before = out.empty() ? 0 : out.back();
        const char32_t after = end < in.size() ? in[end] : 0;
        // E.g. "中 文" loses its space, "Qt 框架" keeps it, and "好 ，" loses it because the comma is
        // full width.
        const bool drop = (isChinese(before) && isChinese(after)) ||
                          isFullWidthPunctuation(before) || isFullWidthPunctuation(after);
        if (!drop) out.append(in.begin() + i, in.begin() + end);
        i = end;
    }
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

}  // namespace pilo
