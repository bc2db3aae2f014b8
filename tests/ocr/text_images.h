#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <ostream>
#include <vector>

// Readable test failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pilo::testing {

inline const QString kCjkFont = QStringLiteral("Noto Sans CJK SC");
inline const QString kLatinFont = QStringLiteral("DejaVu Sans");

struct DrawnText {
    QString text;
    QString family;
    int pixelSize = 16;
    QPoint position;  // top-left corner of the text's line box
    QRect drawnRect;  // filled in by drawText: the ink's line box in image pixels
};

// Draws each text with its font at its position; fills in drawnRect. Fails the calling test
// (ADD_FAILURE) when a font family is not installed, so no test silently reads a fallback font.
void drawTexts(QImage& image, std::vector<DrawnText>& texts, QColor ink);

// Texts stacked top to bottom with a gap of one line height, on a plain background.
QImage stackedLines(std::vector<DrawnText>& texts, QColor paper, QColor ink);

// A light diagonal gradient with pixel noise (fixed seed) under the texts.
QImage noisyBackground(QSize size);

// The image after a JPEG round trip at the given quality.
QImage jpegCopy(const QImage& image, int quality);

// The recognizer's normalised, bottom-left-origin bounds in the image's top-left pixels.
QRectF pixelRect(double x, double y, double width, double height, QSize imageSize);

}  // namespace pilo::testing
