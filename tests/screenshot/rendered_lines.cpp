/*
 * Draws lines of text into an image and scores recognised text against the text that was drawn.
 * renderLines measures the widest line to size the image, paints each line in its own row, and
 * records each line's glyph box at the place it was drawn. accuracy reduces both texts to their
 * comparable form and compares them code point by code point with a single-row edit distance,
 * scaled by the expected length.
 */
#include "screenshot/rendered_lines.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace pilo::test {

RenderedLines renderLines(const std::vector<QString>& lines, int pixelSize, QColor text,
                          QColor background, int width) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const int margin = pixelSize;
    const int lineStep = pixelSize * 2;
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // With pixelSize 24 and two lines, the image is 24 + 48 × 2 + 24 = 144 pixels high and as wide
    // as the widest line plus 48, unless a width is given.
    const int imageWidth = width > 0 ? width : widest + 2 * margin;
    const int imageHeight = margin * 2 + lineStep * int(lines.size());

    RenderedLines rendered;
    rendered.image = QImage(imageWidth, imageHeight, QImage::Format_RGB32);
    rendered.image.fill(background);
    QPainter painter(&rendered.image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(text);
    int top = margin + (lineStep - metrics.height()) / 2;
    for (const QString& line : lines) {
        const QRect ink = metrics.tightBoundingRect(line);
        const int baseline = top + metrics.ascent();
        painter.drawText(margin, baseline, line);
        // tightBoundingRect is relative to the baseline origin, so shifting it by the draw point
        // gives the box in image pixels.
        rendered.boxes.push_back(ink.translated(margin, baseline));
        top += lineStep;
    }
    return rendered;
}

QString comparable(const QString& text) {
    QString kept;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        if (!c.isSpace() && !c.isPunct() && !c.isSymbol()) kept.append(c);
    }
    return kept;
}

double accuracy(const QString& expected, const QString& recognised) {
    const QList<uint> a = comparable(expected).toUcs4();
    const QList<uint> b = comparable(recognised).toUcs4();
    if (a.isEmpty()) return b.isEmpty() ? 1 : 0;
    std::vector<qsizetype> row(std::size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j) row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // The distance ends up in row[b.size()]: 复制译文 against 复制文 has distance 1, which gives 1 − 1/4
    // = 0.75, and a distance longer than the expected text gives 0.
    return std::max(0.0, 1.0 - double(row[std::size_t(b.size())]) / double(a.size()));
}

}  // namespace pilo::test
