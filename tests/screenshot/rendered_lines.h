#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace pilo::test {

// Lines of text drawn the way a desktop shows them: anti-aliased, Latin in a UI font (DejaVu
// Sans), Chinese in Noto Sans CJK SC, one line under the other. Needs a QGuiApplication.
struct RenderedLines {
    QImage image;
    // Where each line's glyphs are, in pixels from the top-left corner.
    std::vector<QRect> boxes;
};

RenderedLines renderLines(const std::vector<QString>& lines, int pixelSize, QColor text,
                          QColor background, int width = 0);

// The part of a recognised text that is compared: spaces and punctuation removed, NFKC.
QString comparable(const QString& text);
// 1 − edit distance / length of the expected text, on comparable texts (at least 0).
double accuracy(const QString& expected, const QString& recognised);

}  // namespace pilo::test
